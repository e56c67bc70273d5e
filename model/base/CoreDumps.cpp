#include "model/base/CoreDumps.h"

#include <sys/prctl.h>

namespace kvutils
{
bool forbidCoreDumps()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
} // namespace kvutils
