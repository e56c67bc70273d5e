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

#include <sys/stat.h>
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
} // namespace
