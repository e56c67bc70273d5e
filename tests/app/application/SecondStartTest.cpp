// Two real processes of the program on the test display: a second start hands
// its file to the first and ends, and a socket left by an instance that was
// killed does not stop the next start. What the first instance does with the
// file is read from the windows it opens.

#include "app/application/InstanceChannel.h"
#include "tests/app/application/ProgramTestSupport.h"
#include "tests/gui/RealInput.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
using programtest::countWindows;
using programtest::describeWindows;
using programtest::isMainWindow;
using programtest::Program;
using programtest::waitUntil;

class SecondStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::createTempFile("second-start");
        ASSERT_TRUE(base.getChildFile("home").createDirectory());
        ASSERT_TRUE(base.getChildFile("run").createDirectory());
        ASSERT_TRUE(base.getChildFile("work").createDirectory());
        ::chmod(base.getChildFile("run").getFullPathName().toRawUTF8(), 0700);

        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make())
            .image.save(base.getChildFile("card.json").getFullPathName().toStdString());
        // Not a document: the first instance says so in an alert of its own once it has read it.
        ASSERT_TRUE(base.getChildFile("work/broken.kvx").replaceWithText("not a kavro document"));
    }

    void TearDown() override { base.deleteRecursively(); }

    std::vector<std::string> settings(const char* runtime = "run") const
    {
        return { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path(runtime), "TARNIL_CARD_IMAGE=" + path("card.json"),
                 "KAVROLANG=en" };
    }

    std::string path(const char* name) const { return base.getChildFile(name).getFullPathName().toStdString(); }

    std::string socket() const { return singleinstance::socketPath(path("run")); }

    bool socketAnswers() const { return singleinstance::connectTo(socket()).isValid(); }

    void firstStartListensWithItsWindow(Program& first)
    {
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(waitUntil([&] { return socketAnswers() || first.hasEnded(); }));
        ASSERT_FALSE(first.hasEnded());
        ASSERT_TRUE(waitUntil([&] { return countWindows(first.pid(), isMainWindow) == 1; })) << describeWindows();
    }

    /** The second start with a relative path: it ends at once, and the first opens the file. */
    void secondStartOpensTheFileInTheFirst(long firstPid)
    {
        Program second({ "broken.kvx" }, settings(), path("work"));
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(waitUntil([&] { return second.hasEnded(); }));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitUntil(
            [&]
            {
                return countWindows(firstPid, [](const std::string& name)
                                    { return name == "Error: Document Parsing Failure"; }) == 1;
            }))
            << "the first instance never read the file:" << describeWindows();
        EXPECT_EQ(countWindows(firstPid, isMainWindow), 1);
        // Brought to the front again, the window is painted whole, not left black.
        EXPECT_TRUE(waitUntil([&] { return windowPainted(firstPid); })) << "the window stays black";
    }

    static bool windowPainted(long pid)
    {
        for (const auto& window : programtest::topWindows())
        {
            if (window.pid != pid || !isMainWindow(window.name) || !window.viewable)
                continue;
            const auto screen = guitest::screenImage();
            const auto strip = juce::Rectangle<int>(window.x, window.y, window.width, window.height)
                                   .getIntersection(screen.getBounds());
            if (strip.isEmpty())
                return false;
            // Every fourth pixel each way: an unpainted window is black throughout.
            double brightness = 0;
            int count = 0;
            for (int y = strip.getY(); y < strip.getBottom(); y += 4)
                for (int x = strip.getX(); x < strip.getRight(); x += 4, ++count)
                    brightness += screen.getPixelAt(x, y).getBrightness();
            return count > 0 && brightness / count > 0.4;
        }
        return false;
    }

    juce::File base;
};

TEST_F(SecondStartTest, SecondStartHandsItsFileToTheFirstAndEnds)
{
    Program first({}, settings(), path("work"));
    firstStartListensWithItsWindow(first);
    secondStartOpensTheFileInTheFirst(first.pid());
    EXPECT_FALSE(first.hasEnded());
}

TEST_F(SecondStartTest, SocketLeftByAKilledInstanceDoesNotBlockTheNextStart)
{
    {
        Program crashed({}, settings(), path("work"));
        ASSERT_TRUE(crashed.started());
        ASSERT_TRUE(waitUntil([&] { return socketAnswers() || crashed.hasEnded(); }));
        crashed.killHard();
    }
    struct stat status
    {
    };
    ASSERT_EQ(::lstat(socket().c_str(), &status), 0) << "a killed instance leaves its socket";
    ASSERT_TRUE(S_ISSOCK(status.st_mode));
    ASSERT_FALSE(socketAnswers());

    Program next({}, settings(), path("work"));
    firstStartListensWithItsWindow(next);
    secondStartOpensTheFileInTheFirst(next.pid());
}

TEST_F(SecondStartTest, ProgramsWithTheirOwnRuntimeFoldersRunSideBySide)
{
    ASSERT_TRUE(base.getChildFile("other").createDirectory());
    ::chmod(path("other").c_str(), 0700);
    Program first({}, settings(), path("work"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return countWindows(first.pid(), isMainWindow) == 1 || first.hasEnded(); }));
    Program other({}, settings("other"), path("work"));
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitUntil([&] { return countWindows(other.pid(), isMainWindow) == 1 || other.hasEnded(); }))
        << describeWindows();
    EXPECT_FALSE(other.hasEnded());
    EXPECT_FALSE(first.hasEnded());
}

/** A display number that no X server serves on this machine. */
std::string absentDisplay()
{
    for (int number = 97; number < 200; ++number)
        if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0 &&
            ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0)
            return ":" + std::to_string(number);
    return ":199";
}

std::string readText(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

// Without a display the program says so and ends with an error code, instead of failing on its window.
TEST_F(SecondStartTest, WithoutADisplayTheProgramSaysSoAndEndsWithAnErrorCode)
{
    const std::string displays[] = { "DISPLAY", "DISPLAY=" + absentDisplay() };
    for (const auto& display : displays)
    {
        SCOPED_TRACE(display);
        const auto log = base.getChildFile("work/program-output.log");
        log.deleteFile();
        auto environment = settings();
        environment.push_back(display);
        Program program({}, environment, path("work"));
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitUntil([&] { return program.hasEnded(); }));
        EXPECT_EQ(program.exitCode(), 1) << program.howItEnded() << "\n" << readText(log);
        EXPECT_NE(readText(log).find("no display could be opened"), std::string::npos) << readText(log);
        EXPECT_FALSE(socketAnswers()) << "a program that ended still holds the instance socket";
    }
}

// An instance that answers but does not take the line: the second start says so in a window, not only on stderr.
TEST_F(SecondStartTest, FailedHandOverIsShownInAWindow)
{
    // A peer that accepts every connection and closes it without the acknowledgement.
    auto listening = singleinstance::FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket().c_str());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening.get(), 8), 0);
    std::atomic<bool> done { false };
    std::thread peer(
        [&]
        {
            while (!done)
            {
                pollfd watched { listening.get(), POLLIN, 0 };
                if (::poll(&watched, 1, 100) > 0)
                    singleinstance::FileDescriptor(::accept(listening.get(), nullptr, nullptr));
            }
        });

    Program second({ "broken.kvx" }, settings(), path("work"));
    ASSERT_TRUE(second.started());
    const bool shown = waitUntil(
        [&]
        {
            return second.hasEnded() || countWindows(second.pid(), [](const std::string& name)
                                                     { return name == "Tarnil is already running"; }) == 1;
        });
    done = true;
    peer.join();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(second.hasEnded()) << second.howItEnded() << " without a window:" << describeWindows();
    EXPECT_EQ(countWindows(second.pid(), isMainWindow), 0) << "a second instance started";
    const auto log = readText(base.getChildFile("work/program-output.log"));
    EXPECT_NE(log.find("did not take this start's command line"), std::string::npos) << log;
    EXPECT_NE(log.find("broken.kvx"), std::string::npos) << log;
}

} // namespace
