// The channel between a second start and the running instance, in one process:
// hand-over, a socket left behind, what does not belong to us, over-long and
// foreign messages, and the choice of the private folder.

#include "app/application/SingleInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace singleinstance;

class Received
{
public:
    InstanceServer::Handler handler()
    {
        return [this](const juce::String& line, std::shared_ptr<Reply> reply)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            lines.add(line);
            if (answer == Answer::take)
                reply->take();
            else if (answer == Answer::refuse)
                reply->refuse();
            else
                unanswered.push_back(std::move(reply));
            arrived.notify_all();
        };
    }

    /** How the lines received from now on are answered. */
    enum class Answer
    {
        take,
        refuse,
        later
    };
    void answerWith(Answer given)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answer = given;
    }

    /** Waits for the count, with a cap that only ends a hung test. */
    juce::StringArray waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::chrono::minutes(2), [&] { return lines.size() >= count; });
        return lines;
    }

    juce::StringArray now()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    juce::StringArray lines;
    Answer answer = Answer::take;
    std::vector<std::shared_ptr<Reply>> unanswered;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("instance");
        ASSERT_TRUE(folder.createDirectory());
        ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path() const { return folder.getFullPathName().toStdString(); }

    /** A socket file with nobody behind it, as an instance that crashed leaves it. */
    void leaveStaleSocket() const
    {
        FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto file = socketPath(path());
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", file.c_str());
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }

    juce::File folder;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsLineToTheFirst)
{
    auto first = claim(path(), {});
    ASSERT_EQ(first.outcome, Outcome::listening);
    Received received;
    first.server->start(received.handler());

    const juce::String lines[] = { "\"/tmp/a b.kvx\"", "", juce::String::fromUTF8("/tmp/été.pdf") };
    for (const auto& line : lines)
    {
        const auto second = claim(path(), line.toStdString());
        EXPECT_EQ(second.outcome, Outcome::handedOver);
        EXPECT_EQ(second.server, nullptr);
    }
    EXPECT_EQ(received.waitFor(3), juce::StringArray(lines, 3));

    // The socket goes with the instance; the next start is the first again.
    first.server.reset();
    EXPECT_FALSE(folder.getChildFile("tarnil-instance.sock").exists());
    EXPECT_EQ(claim(path(), {}).outcome, Outcome::listening);
}

// A line is acknowledged only when the instance takes it. One that waits for its word when the instance ends (its
// quit decided) is let go unanswered after the socket is gone: the start finds no instance when it looks again
// and listens in its place with its line. A live instance that refuses says so and keeps its socket and its
// place; the start then runs on its own with its line.
TEST_F(SingleInstanceTest, ALineNotTakenIsNotAcknowledged)
{
    struct Case
    {
        const char* name;
        bool instanceEnds;
        Outcome expected;
    };
    const Case cases[] = { { "the instance ends while the line waits", true, Outcome::listening },
                           { "a live instance refuses the line", false, Outcome::refused } };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto first = claim(path(), {});
        ASSERT_EQ(first.outcome, Outcome::listening);
        Received received;
        received.answerWith(test.instanceEnds ? Received::Answer::later : Received::Answer::refuse);
        first.server->start(received.handler());

        Claim second;
        std::thread secondStart([&] { second = claim(path(), "/tmp/late.kvx"); });
        EXPECT_EQ(received.waitFor(1), juce::StringArray("/tmp/late.kvx"));
        if (test.instanceEnds)
            first.server.reset();
        secondStart.join();
        EXPECT_EQ(second.outcome, test.expected);
        EXPECT_EQ(second.server != nullptr, test.instanceEnds);
        if (!test.instanceEnds)
        {
            received.answerWith(Received::Answer::take);
            EXPECT_EQ(claim(path(), "/tmp/again.kvx").outcome, Outcome::handedOver)
                << "the live instance lost its place";
            EXPECT_EQ(received.waitFor(2).size(), 2);
        }
        else
        {
            Received taken;
            second.server->start(taken.handler());
            EXPECT_EQ(claim(path(), "/tmp/after.kvx").outcome, Outcome::handedOver);
            EXPECT_EQ(taken.waitFor(1), juce::StringArray("/tmp/after.kvx"));
            second.server.reset();
        }
        first.server.reset();
        EXPECT_FALSE(folder.getChildFile("tarnil-instance.sock").exists());
    }
}

// A line that waits for its word beyond the server's limit (the running program's question is up) is refused in
// time, before the start's own limit; a word said after that changes nothing.
TEST_F(SingleInstanceTest, ALineNotAnsweredWithinTheLimitIsRefusedInTime)
{
    auto first = claim(path(), {});
    ASSERT_EQ(first.outcome, Outcome::listening);
    std::mutex mutex;
    std::shared_ptr<Reply> kept;
    first.server->start(
        [&](const juce::String&, std::shared_ptr<Reply> reply)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            kept = std::move(reply);
        },
        std::chrono::milliseconds(300));

    // Refused, not given up at the start's own limit: the instance said no.
    const auto second = claim(path(), "/tmp/late.kvx");
    EXPECT_EQ(second.outcome, Outcome::refused);
    EXPECT_EQ(second.server, nullptr);
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->take()) << "a line refused at the limit was taken after it";
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedInstanceIsReplaced)
{
    leaveStaleSocket();
    auto start = claim(path(), "/tmp/x.kvx");
    ASSERT_EQ(start.outcome, Outcome::listening);
    Received received;
    start.server->start(received.handler());
    EXPECT_EQ(claim(path(), "/tmp/y.kvx").outcome, Outcome::handedOver);
    EXPECT_EQ(received.waitFor(1), juce::StringArray("/tmp/y.kvx"));
}

TEST_F(SingleInstanceTest, WhatIsNotASocketIsLeftAlone)
{
    const auto file = folder.getChildFile("tarnil-instance.sock");
    const auto target = folder.getChildFile("target");
    ASSERT_TRUE(target.replaceWithText("keep"));
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(claim(path(), {}).outcome, Outcome::unavailable);
    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(target.loadFileAsString(), "keep");
    EXPECT_EQ(claim("", {}).outcome, Outcome::unavailable);
}

TEST_F(SingleInstanceTest, OverLongOrBrokenMessagesAreDroppedAndTheServerGoesOn)
{
    auto first = claim(path(), {});
    ASSERT_EQ(first.outcome, Outcome::listening);
    Received received;
    first.server->start(received.handler());

    const auto raw = [&](const std::string& bytes)
    {
        auto connection = connectTo(socketPath(path()));
        ASSERT_TRUE(connection.isValid());
        ASSERT_EQ(::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        ::shutdown(connection.get(), SHUT_WR);
        char answer = 0;
        EXPECT_LE(::recv(connection.get(), &answer, 1, 0), 0) << "the server must close without answering";
    };
    raw(std::string("\x7f\xff\xff\xff", 4) + "x");              // announces 2 GiB
    raw(std::string("\0\0\0\x09", 4) + "short");                // cut short
    raw(std::string("\0\0\0\x03", 4) + std::string("a\0b", 3)); // a NUL inside
    EXPECT_FALSE(sendMessage(connectTo(socketPath(path())).get(), std::string(maxMessageBytes + 1, 'a')));

    EXPECT_EQ(claim(path(), "/tmp/after.kvx").outcome, Outcome::handedOver);
    EXPECT_EQ(received.waitFor(1), juce::StringArray("/tmp/after.kvx"));
}

// Only a socket that nothing listens on is replaced; a live instance's socket stays whatever else fails.
TEST_F(SingleInstanceTest, SocketIsReplacedOnlyWhenNothingListens)
{
    const auto file = socketPath(path());
    {
        SCOPED_TRACE("no socket at all");
        auto start = claim(path(), "/tmp/a.kvx");
        EXPECT_EQ(start.outcome, Outcome::listening);
    }
    {
        SCOPED_TRACE("a socket nobody listens on");
        leaveStaleSocket();
        auto start = claim(path(), "/tmp/a.kvx");
        EXPECT_EQ(start.outcome, Outcome::listening);
    }
    {
        SCOPED_TRACE("a live instance whose queue is full");
        auto live = claim(path(), {});
        ASSERT_EQ(live.outcome, Outcome::listening);
        // The server's thread is not started: connections wait in its queue until it is full.
        std::vector<FileDescriptor> waiting;
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            auto connection = connectTo(file);
            if (!connection.isValid())
            {
                ASSERT_EQ(errno, EAGAIN);
                break;
            }
            waiting.push_back(std::move(connection));
        }
        ASSERT_LT(waiting.size(), 1000u) << "the queue never filled";
        struct stat before
        {
        };
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        EXPECT_EQ(claim(path(), "/tmp/busy.kvx").outcome, Outcome::handOverFailed);
        struct stat after
        {
        };
        ASSERT_EQ(::lstat(file.c_str(), &after), 0) << "the live instance's socket was removed";
        EXPECT_EQ(after.st_ino, before.st_ino) << "the live instance's socket was replaced";
        waiting.clear();
        Received received;
        live.server->start(received.handler());
        EXPECT_EQ(claim(path(), "/tmp/later.kvx").outcome, Outcome::handedOver);
        EXPECT_EQ(received.waitFor(1), juce::StringArray("/tmp/later.kvx"));
    }
}

// A file name that is not UTF-8 is handed over as the bytes it is, relative names made whole on the way.
TEST_F(SingleInstanceTest, NonUtf8FileNameIsHandedOver)
{
    auto first = claim(path(), {});
    ASSERT_EQ(first.outcome, Outcome::listening);
    Received received;
    first.server->start(received.handler());

    const std::string latin1Name = "r\xe9sum\xe9 \xff.kvx";
    const char* argv[] = { "Tarnil", latin1Name.c_str() };
    const auto line = lineForRunningInstance(commandLineBytesOf(2, argv), "/home/u/w\xe9rk");
    EXPECT_EQ(line, "/home/u/w\xe9rk/r\xe9sum\xe9 \xff.kvx");
    EXPECT_EQ(claim(path(), line).outcome, Outcome::handedOver);
    const std::string mixed = std::string("/tmp/\xc3\xa9t\xc3\xa9-") + "\xc3\x28.pdf";
    EXPECT_EQ(claim(path(), mixed).outcome, Outcome::handedOver);

    const auto lines = received.waitFor(2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], juce::String(juce::CharPointer_UTF32(L"/home/u/w\u00e9rk/r\u00e9sum\u00e9 \u00ff.kvx")));
    EXPECT_EQ(lines[1], juce::String(juce::CharPointer_UTF32(L"/tmp/\u00e9t\u00e9-\u00c3(.pdf")));
}

TEST_F(SingleInstanceTest, AnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open to all so that only the credentials check stands in the way.
    ::chmod(folder.getFullPathName().toRawUTF8(), 0777);
    auto first = claim(path(), {});
    ASSERT_EQ(first.outcome, Outcome::listening);
    ::chmod(socketPath(path()).c_str(), 0777);
    // The child connects before the server's thread runs: its line waits in the backlog.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        auto connection = connectTo(socketPath(path()));
        if (!connection.isValid())
            ::_exit(10 + errno);
        // Refused: the server closes, before or after the line is written, and never answers.
        char answer = 0;
        const bool answered =
            sendMessage(connection.get(), "/tmp/foreign.kvx") && ::recv(connection.get(), &answer, 1, 0) == 1;
        ::_exit(answered ? 4 : 0);
    }
    Received received;
    first.server->start(received.handler());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(claim(path(), "/tmp/own.kvx").outcome, Outcome::handedOver);
    EXPECT_EQ(received.waitFor(1), juce::StringArray("/tmp/own.kvx"));
    EXPECT_EQ(received.now().size(), 1);
}

TEST(SingleInstanceFolderTest, RuntimeFolderOnlyWhenPrivateElseAFolderInTheHome)
{
    const auto base = juce::File::createTempFile("runtime");
    ASSERT_TRUE(base.createDirectory());
    const auto runtime = base.getChildFile("run");
    const auto home = base.getChildFile("home");
    ASSERT_TRUE(runtime.createDirectory() && home.createDirectory());
    const std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ(runtimeFolder(), runtime.getFullPathName().toStdString());

    ::chmod(runtime.getFullPathName().toRawUTF8(), 0755);
    const auto fallback = home.getChildFile(".tarnil").getFullPathName().toStdString();
    EXPECT_EQ(runtimeFolder(), fallback);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(fallback.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(runtimeFolder(), fallback);
    ::chmod(fallback.c_str(), 0750);
    EXPECT_EQ(runtimeFolder(), "");

    oldRuntime.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    oldHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", oldHome.c_str(), 1);
    base.deleteRecursively();
}

TEST(SingleInstanceLineTest, CommandLineAsTheFrameworkGivesItAndRelativePathsMadeWhole)
{
    const char* argv[] = { "Tarnil", "/tmp/a b.kvx" };
    EXPECT_EQ(commandLineOf(2, argv), "\"/tmp/a b.kvx\"");
    const char* two[] = { "Tarnil", "x", "\"y z\"" };
    EXPECT_EQ(commandLineOf(3, two), "x \"y z\"");
    EXPECT_EQ(commandLineOf(1, argv), "");

    const juce::File work("/home/u/work");
    EXPECT_EQ(lineForRunningInstance("doc.kvx", work), "/home/u/work/doc.kvx");
    EXPECT_EQ(lineForRunningInstance("\"sub dir/a b.pdf\"", work), "/home/u/work/sub dir/a b.pdf");
    EXPECT_EQ(lineForRunningInstance("\"/abs/a b.kvx\"", work), "\"/abs/a b.kvx\"");
    EXPECT_EQ(lineForRunningInstance("~/a.kvx", work), "~/a.kvx");
    EXPECT_EQ(lineForRunningInstance("", work), "");
}
} // namespace
