#include "model/base/BinaryFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kvutils::FileReplacement;
using kvutils::replaceFileWhole;
using kvutils::writeBinaryFile;
namespace fs = std::filesystem;

namespace
{
class BinaryFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "binaryfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override { fs::remove_all(folder); }

    static std::string readAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::size_t entriesInFolder() const
    {
        return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    static std::string messageOf(const std::string& fileName, const std::string& data)
    {
        try
        {
            writeBinaryFile(fileName, data);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "no failure";
    }

    fs::path folder;
};
} // namespace

TEST_F(BinaryFileTest, WritesAllBytesAndReplacesAnOldFileWhole)
{
    const fs::path target = folder / "out.pdf";
    const std::string first("%PDF-\0\r\n\xFF", 9);
    EXPECT_EQ(writeBinaryFile(target.string(), first), first.size());
    EXPECT_EQ(readAll(target), first);

    ::chmod(target.c_str(), 0640);
    EXPECT_EQ(writeBinaryFile(target.string(), "short"), 5u);
    EXPECT_EQ(readAll(target), "short");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    EXPECT_EQ(writeBinaryFile(target.string(), ""), 0u);
    EXPECT_EQ(readAll(target), "");
    EXPECT_EQ(entriesInFolder(), 1u); // no temporary file left behind
}

TEST_F(BinaryFileTest, NameEndsAtFirstZeroByteAndLinksAreWrittenThrough)
{
    const fs::path target = folder / "real.bin";
    writeBinaryFile(target.string() + std::string("\0ignored", 8), "abc");
    EXPECT_EQ(readAll(target), "abc");

    const fs::path link = folder / "link.bin";
    fs::create_symlink(target, link);
    writeBinaryFile(link.string(), "through");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), "through");
}

TEST_F(BinaryFileTest, MissingFolderFailsWithTheNameAsPassed)
{
    const std::string name = (folder / "missing" / "out.bin").string();
    EXPECT_EQ(messageOf(name, "data"), "Unable to open file '" + name + "' for writing binary data");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(entriesInFolder(), 0u);
}

TEST_F(BinaryFileTest, FullDeviceFailsLoudly)
{
    const std::string message = messageOf("/dev/full", std::string(100000, 'x'));
    EXPECT_NE(message.find("'/dev/full'"), std::string::npos) << message;
    EXPECT_NE(message, "no failure");
    EXPECT_TRUE(fs::is_character_file("/dev/full")); // the device was written in place, never replaced
}

TEST_F(BinaryFileTest, FailedWriteLeavesTheOldFileAndNoPartialFile)
{
    const fs::path target = folder / "keep.bin";
    writeBinaryFile(target.string(), "old contents");

    // A file-size limit makes the write fail part-way, as a full disk would.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = messageOf(target.string(), std::string(8192, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find(target.string()), std::string::npos) << message;
    EXPECT_EQ(readAll(target), "old contents");
    EXPECT_EQ(entriesInFolder(), 1u);
}

TEST_F(BinaryFileTest, ReplaceWholeGivesExactlyTheModeAndNamesTheFailingStep)
{
    const fs::path target = folder / "key.pem";
    const auto permissionsOf = [&target] { return fs::status(target).permissions() & fs::perms::all; };
    const mode_t previousMask = ::umask(077);
    EXPECT_TRUE(replaceFileWhole(target.string(), "public", 0644).succeeded());
    EXPECT_EQ(permissionsOf(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read); // the umask does not narrow a given mode
    EXPECT_TRUE(replaceFileWhole(target.string(), "secret", 0600).succeeded());
    EXPECT_EQ(permissionsOf(), fs::perms::owner_read | fs::perms::owner_write); // nor does the old file widen it
    EXPECT_EQ(readAll(target), "secret");
    fs::remove(target);
    EXPECT_TRUE(replaceFileWhole(target.string(), "plain").succeeded());
    EXPECT_EQ(permissionsOf(), fs::perms::owner_read | fs::perms::owner_write); // 0666 less the umask
    ::umask(previousMask);

    const FileReplacement noFolder = replaceFileWhole((folder / "missing" / "out.bin").string(), "data", 0600);
    EXPECT_EQ(noFolder.failure, FileReplacement::Failure::creatingTemporary);
    EXPECT_EQ(noFolder.error, ENOENT);

    fs::create_directory(folder / "taken");
    fs::create_directory(folder / "taken" / "inside");
    const FileReplacement overFolder = replaceFileWhole((folder / "taken").string(), "data", 0600);
    EXPECT_EQ(overFolder.failure, FileReplacement::Failure::writing);
    EXPECT_NE(overFolder.error, 0);
    EXPECT_TRUE(fs::is_directory(folder / "taken" / "inside"));
    EXPECT_EQ(entriesInFolder(), 2u); // the temporary file went with the failure
}

namespace
{
std::size_t temporariesIn(const fs::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            ++count;
    return count;
}

/** A process id that ran and no longer runs: a child that has ended and been reaped. */
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
} // namespace

TEST_F(BinaryFileTest, NextWriteRemovesOnlyTheStaleTemporariesOfEndedWriters)
{
    const auto stale = folder / ("doc.kvx.tmp" + std::to_string(endedProcessId()) + "-3");
    const auto running = folder / ("doc.kvx.tmp" + std::to_string(::getppid()) + "-0");
    const auto foreign = folder / "notes.tmp123-x";
    for (const auto& path : { stale, running, foreign })
        std::ofstream(path) << "partial";

    writeBinaryFile((folder / "other.kvx").string(), "new document");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running)) << "a writer that still runs keeps its file";
    EXPECT_TRUE(fs::exists(foreign)) << "a name of another form is not ours";
    EXPECT_EQ(readAll(folder / "other.kvx"), "new document");
}

// A save killed at any point leaves the old or the new document whole, and the next write in the folder
// clears what the killed save left.
TEST_F(BinaryFileTest, SaveKilledAtRandomPointsLeavesAWholeFileAndNoTemporaryAfterTheNextWrite)
{
    const fs::path target = folder / "contract.kvx";
    const std::string first(1 << 20, 'a');
    const std::string second(3 << 18, 'b');
    const std::string settled = "settled document";
    writeBinaryFile(target.string(), first);

    std::srand(20261213);
    const int runs = 40;
    int interrupted = 0;
    for (int run = 0; run < runs; ++run)
    {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipeEnds[0]);
            for (unsigned written = 0;; ++written)
            {
                const char started = 's';
                if (::write(pipeEnds[1], &started, 1) != 1)
                    ::_exit(2);
                writeBinaryFile(target.string(), written % 2 == 0 ? second : first);
            }
        }
        ::close(pipeEnds[1]);
        // Let the child begin a random one of its first saves, then kill it a random while into it.
        const int savesToStart = 1 + std::rand() % 3;
        char started = 0;
        for (int count = 0; count < savesToStart; ++count)
            ASSERT_EQ(::read(pipeEnds[0], &started, 1), 1);
        volatile unsigned spin = 0;
        for (unsigned turns = unsigned(std::rand() % 2000000); turns > 0; --turns)
            spin = spin + 1;
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto bytes = readAll(target);
        ASSERT_TRUE(bytes == first || bytes == second) << "run " << run << ": " << bytes.size() << " bytes";
        if (temporariesIn(folder) > 0)
            ++interrupted;

        writeBinaryFile(target.string(), bytes == first ? first : second);
        EXPECT_EQ(temporariesIn(folder), 0u) << "run " << run;
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
    RecordProperty("interruptedSaves", interrupted);
    writeBinaryFile(target.string(), settled);
    EXPECT_EQ(readAll(target), settled);
}
