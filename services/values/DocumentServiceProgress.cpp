#include "services/values/DocumentServiceProgress.h"

namespace kvinterfaces
{
DocumentServiceProgress::~DocumentServiceProgress() = default;
} // namespace kvinterfaces
