#include "model/base/BinaryFile.h"
#include "model/base/BinaryFileRaceHook.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

const std::string marker = ".tarnil-save.";

std::size_t temporariesIn(const fs::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(marker) != std::string::npos)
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

/**
    The temporary file a save leaves when its process dies inside the write: a child whose file-size limit
    kills it (SIGXFSZ) part-way through writing the temporary. Its name, as the save made it.
*/
std::string temporaryOfAKilledSave(const fs::path& target)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limited {};
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        writeBinaryFile(target.string(), std::string(8192, 'k'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().find(marker) != std::string::npos)
            return entry.path().filename().string();
    return {};
}

/** The name's fields after the marker: host, namespace, process, counter. */
std::vector<std::string> fieldsOf(const std::string& name)
{
    std::vector<std::string> fields;
    std::stringstream rest(name.substr(name.rfind(marker) + marker.size()));
    for (std::string field; std::getline(rest, field, '.');)
        fields.push_back(field);
    return fields;
}

void makeDaysOld(const fs::path& path, int days)
{
    const timespec times[2] = { { ::time(nullptr) - days * 86400, 0 }, { ::time(nullptr) - days * 86400, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(BinaryFileTest, TemporaryNameSaysWhoseItIsAndAKilledSavesLeftoverGoesWithTheNextWrite)
{
    const auto left = temporaryOfAKilledSave(folder / "doc.kvx");
    ASSERT_FALSE(left.empty()) << "the killed save left no temporary";
    EXPECT_EQ(left.rfind("doc.kvx.tarnil-save.", 0), 0u) << left;
    const auto fields = fieldsOf(left);
    ASSERT_EQ(fields.size(), 4u) << left;
    EXPECT_EQ(fields[0].size(), 16u) << "host tag of " << left;

    writeBinaryFile((folder / "other.kvx").string(), "new document");
    EXPECT_FALSE(fs::exists(folder / left)) << "the ended writer's leftover on this host stays";
    EXPECT_EQ(readAll(folder / "other.kvx"), "new document");
    EXPECT_FALSE(fs::exists(folder / "doc.kvx"));
}

// Files that look like temporaries but are the user's, or temporaries of ours whose writer may still run
// elsewhere, survive every save beside them; only our provably abandoned ones go.
TEST_F(BinaryFileTest, OnlyOurProvablyAbandonedTemporariesAreRemoved)
{
    const auto left = temporaryOfAKilledSave(folder / "doc.kvx");
    ASSERT_FALSE(left.empty());
    const auto fields = fieldsOf(left);
    ASSERT_EQ(fields.size(), 4u);
    const auto ours = [&](const std::string& target, const std::string& host, const std::string& space, pid_t pid)
    { return target + marker + host + "." + space + "." + std::to_string(pid) + ".7"; };
    const std::string otherNamespace = std::to_string(std::stoull(fields[1]) + 1);
    const std::string otherHost = "0123456789abcdef" == fields[0] ? "fedcba9876543210" : "0123456789abcdef";
    const pid_t ended = endedProcessId();

    struct Row
    {
        std::string name;
        int daysOld;
        bool survives;
    };
    const Row rows[] = {
        // The user's files, whatever their age.
        { "holiday plans.tmp31999-2", 0, true },
        { "budget.xlsx.tmp2024-12", 30, true },
        { "scan.pdf.tmp999999999-1", 400, true },
        { "doc.kvx.tmp" + std::to_string(ended) + "-3", 30, true },
        { "report.kvx.tarnil-save", 30, true },
        { "report.kvx.tarnil-save.notahost.1.2.3", 30, true },
        { ours("report.kvx", fields[0], fields[1], ended) + ".bak", 30, true },
        { ours("", fields[0], fields[1], ended), 30, true },
        // Ours: a writer that still runs here, or one in another namespace or on another host, may be
        // writing now; after a day nobody is.
        { ours("letter.kvx", fields[0], fields[1], ::getppid()), 0, true },
        { ours("letter.kvx", fields[0], otherNamespace, ended), 0, true },
        { ours("letter.kvx", otherHost, fields[1], ended), 0, true },
        { ours("letter.kvx", otherHost, otherNamespace, 1), 2, false },
        { ours("notes.kvx", fields[0], fields[1], ended), 0, false },
    };
    for (const auto& row : rows)
    {
        std::ofstream(folder / row.name) << "the user's bytes";
        if (row.daysOld > 0)
            makeDaysOld(folder / row.name, row.daysOld);
    }
    // A link with our name is not a file of ours.
    const auto linkName = ours("link.kvx", otherHost, otherNamespace, 1);
    fs::create_symlink(folder / "holiday plans.tmp31999-2", folder / linkName);
    makeDaysOld(folder / linkName, 3);

    writeBinaryFile((folder / "fetched(X1).kvx").string(), "fetched document");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(folder / row.name), row.survives);
        if (row.survives)
        {
            EXPECT_EQ(readAll(folder / row.name), "the user's bytes");
        }
    }
    EXPECT_TRUE(fs::is_symlink(folder / linkName));
    EXPECT_EQ(readAll(folder / "fetched(X1).kvx"), "fetched document");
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

// Any name the folder takes stays writable: the temporary keeps only a short stem of it. A 255-byte name of
// many-byte characters, and a killed save's leftover of it cut at a character's start.
TEST_F(BinaryFileTest, TheLongestNameIsWrittenAndItsTemporaryFits)
{
    std::string name;
    while (name.size() + 3 <= 251)
        name += "\xE6\x96\x87"; // 文
    name += "\xC3\xA9.kvx";     // é

    ASSERT_EQ(name.size(), 255u);
    const fs::path target = folder / name;
    writeBinaryFile(target.string(), "first");
    writeBinaryFile(target.string(), "second");
    EXPECT_EQ(readAll(target), "second");

    const auto left = temporaryOfAKilledSave(target);
    ASSERT_FALSE(left.empty()) << "the killed save left no temporary";
    EXPECT_LE(left.size(), 255u);
    const std::string stem = left.substr(0, left.rfind(marker));
    EXPECT_EQ(stem.size() % 3, 0u) << "the stem ends at a character's start: " << stem.size();
    EXPECT_EQ(name.rfind(stem, 0), 0u);
    EXPECT_EQ(fieldsOf(left).size(), 4u) << left;
}

// A name from outside takes a new file only where nothing stands: whatever stands there (another user's file
// open to all in a shared sticky folder, a link, a folder, a pipe) is left as it was, and the new file gets the
// mode of a new file, less the umask, never that of a file found there.
TEST_F(BinaryFileTest, NewFileGoesOnlyWhereNothingStands)
{
    ::chmod(folder.c_str(), 01777);
    const fs::path elsewhere = folder / "elsewhere.txt";
    std::ofstream(elsewhere) << "the user's bytes";
    fs::create_symlink(elsewhere, folder / "link.kvx");
    fs::create_symlink(folder / "absent.txt", folder / "dangling.kvx");
    fs::create_directory(folder / "folder.kvx");
    ASSERT_EQ(::mkfifo((folder / "pipe.kvx").c_str(), 0600), 0);
    const fs::path others = folder / "others.kvx";
    std::ofstream(others) << "another user's document";
    ASSERT_EQ(::chmod(others.c_str(), 0666), 0);
    // Run as root, the file is given to nobody: a rename would replace it even so, in a sticky folder too.
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }

    for (const char* name : { "link.kvx", "dangling.kvx", "folder.kvx", "pipe.kvx", "others.kvx" })
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kvutils::writeNewBinaryFile((folder / name).string(), "fetched"));
    }
    EXPECT_EQ(readAll(elsewhere), "the user's bytes");
    EXPECT_EQ(fs::read_symlink(folder / "link.kvx"), elsewhere);
    EXPECT_FALSE(fs::exists(folder / "absent.txt"));
    EXPECT_TRUE(fs::is_directory(folder / "folder.kvx"));
    EXPECT_EQ(readAll(others), "another user's document");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(others.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    if (::geteuid() == 0)
    {
        EXPECT_EQ(status.st_uid, 65534u);
    }
    EXPECT_EQ(temporariesIn(folder), 0u);

    const mode_t previousMask = ::umask(027);
    const fs::path fresh = folder / "fresh.kvx";
    const std::string bytes("fresh\0bytes", 11);
    const bool written = kvutils::writeNewBinaryFile(fresh.string(), bytes);
    ::umask(previousMask);
    EXPECT_TRUE(written);
    EXPECT_EQ(readAll(fresh), bytes);
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(temporariesIn(folder), 0u) << "the temporary file is gone once linked";

    EXPECT_FALSE(kvutils::writeNewBinaryFile(fresh.string(), "again")) << "its own file is not replaced either";
    EXPECT_EQ(readAll(fresh), bytes);
    EXPECT_THROW(kvutils::writeNewBinaryFile((folder / "missing" / "x.kvx").string(), "x"), std::runtime_error);
    EXPECT_THROW(kvutils::writeNewBinaryFile("", "x"), std::runtime_error);

    // What another process puts at the name after the check, before the bytes reach it, stays as it was put.
    const fs::path raced = folder / "raced.kvx";
    const std::vector<std::function<void()>> plants = {
        [&] { std::ofstream(raced) << "planted between the check and the link"; },
        [&] { fs::create_symlink(elsewhere, raced); },
    };
    for (std::size_t plant = 0; plant < plants.size(); ++plant)
    {
        SCOPED_TRACE(plant);
        fs::remove(raced);
        int planted = 0;
        kvutils::setBeforeNewFileLink(
            [&]
            {
                ++planted;
                plants[plant]();
            });
        const bool racedWritten = kvutils::writeNewBinaryFile(raced.string(), "fetched");
        kvutils::setBeforeNewFileLink({});
        EXPECT_EQ(planted, 1);
        EXPECT_FALSE(racedWritten);
        EXPECT_EQ(temporariesIn(folder), 0u);
    }
    EXPECT_EQ(fs::read_symlink(raced), elsewhere);
    EXPECT_EQ(readAll(elsewhere), "the user's bytes");
    fs::remove(raced);
    kvutils::setBeforeNewFileLink([&] { std::ofstream(raced) << "planted between the check and the link"; });
    EXPECT_FALSE(kvutils::writeNewBinaryFile(raced.string(), "fetched"));
    kvutils::setBeforeNewFileLink({});
    EXPECT_EQ(readAll(raced), "planted between the check and the link");
}

} // namespace
