#include "model/base/CoreDumps.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** What the process's dumpable flag reads after the call, asked in a child so that this process keeps its own. */
int dumpableAfterForbidding()
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        const bool done = kvutils::forbidCoreDumps();
        ::_exit(done ? ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) : 100);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(CoreDumpsTest, TheProcessIsNoLongerDumpable)
{
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "a test process starts dumpable";
    EXPECT_EQ(dumpableAfterForbidding(), 0);
}
