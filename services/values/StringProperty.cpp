#include "services/values/StringProperty.h"

namespace kvinterfaces
{
StringProperty::~StringProperty() = default;
} // namespace kvinterfaces
