// The program makes itself non-dumpable before anything else, so that no core file and no other process of
// the user reads the decrypted content or keys in its memory. Seen from outside while the start waits for
// the instance lock that this test holds: the system then gives the process's /proc files to root, whatever
// user it runs as (here another user than root, so that the owner tells, running a copy that user can reach).

#include "tests/support/ReachableCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** True when /proc/locks shows the process waiting for a lock. */
bool waitsForALock(pid_t process)
{
    std::ifstream locks("/proc/locks");
    const std::string needle = "-> FLOCK  ADVISORY  WRITE " + std::to_string(process) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(NotDumpableTest, TheProgramIsNotDumpableFromItsStart)
{
    const reachablecopy::ReachableCopy program(TARNIL_PROGRAM);
    ASSERT_FALSE(program.program.empty());
    std::string folder = ::testing::TempDir() + "tarnil-dumpable-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const uid_t runAs = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t runAsGroup = ::geteuid() == 0 ? 65534 : ::getegid();
    const std::string lockPath = folder + "/tarnil-instance.lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // The runtime folder is the started program's own, as a private folder must be.
    ASSERT_EQ(::chown(folder.c_str(), runAs, runAsGroup), 0);
    ASSERT_EQ(::chown(lockPath.c_str(), runAs, runAsGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgid(runAsGroup) != 0 || ::setuid(runAs) != 0))
            ::_exit(126);
        const std::string runtime = "XDG_RUNTIME_DIR=" + folder;
        const std::string home = "HOME=" + folder;
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string sanitizer = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "");
        const std::string libraries = program.libraryPathSetting();
        char* const environment[] = { const_cast<char*>(runtime.c_str()), const_cast<char*>(home.c_str()),
                                      const_cast<char*>(sanitizer.c_str()), const_cast<char*>(libraries.c_str()),
                                      nullptr };
        ::execle(program.program.c_str(), "Tarnil", static_cast<char*>(nullptr), environment);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // The cap only ends a hung test.
    bool waiting = false;
    for (int attempt = 0; attempt < 600000 && !waiting; ++attempt)
    {
        waiting = waitsForALock(child);
        if (!waiting)
            ::usleep(100);
    }
    EXPECT_TRUE(waiting) << "the start never reached the instance lock";

    const std::string procStatus = "/proc/" + std::to_string(child) + "/status";
    struct stat status
    {
    };
    EXPECT_EQ(::stat(procStatus.c_str(), &status), 0);
    std::ifstream statusFile(procStatus);
    const std::string statusText((std::istreambuf_iterator<char>(statusFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(statusText.find("Uid:\t" + std::to_string(runAs)), std::string::npos) << statusText;
    EXPECT_EQ(status.st_uid, 0u) << "the program's process is dumpable";

    ::kill(child, SIGKILL);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    ::close(lock);
    std::system(("rm -rf '" + folder + "'").c_str());
}
