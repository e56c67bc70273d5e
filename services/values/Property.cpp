#include "services/values/Property.h"

namespace kvinterfaces
{
Property::~Property() = default;
} // namespace kvinterfaces
