#pragma once

#include <cstdlib>

namespace fuzzsupport
{
/** Installs the item reader, writer and document schema once per process. */
void installDocumentFormat();

/** Stops the run with a message: the property the target checks does not hold. */
[[noreturn]] void fail(const char* what);
} // namespace fuzzsupport
