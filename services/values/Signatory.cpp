#include "services/values/Signatory.h"

namespace kvinterfaces
{
Signatory::~Signatory() = default;
} // namespace kvinterfaces
