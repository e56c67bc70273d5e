// A window the window manager holds, resized many times over: once settled,
// the X server, the window and its content agree on the last size asked for,
// and go on agreeing after every notice already sent has been handled; while
// the manager lags behind, the window is not settled.

#include "tests/gui/SettledSize.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

// After JUCE: Xlib's macros would rename some of its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>

namespace
{
/** A window on the desktop, sized to its content, as the program's views are shown. */
struct SizedWindow
{
    SizedWindow()
    {
        window.setUsingNativeTitleBar(false);
        content.setSize(400, 300);
        window.setContentNonOwned(&content, true);
        window.setTopLeftPosition(20, 20);
        window.setVisible(true);
    }
    ~SizedWindow() { window.clearContentComponent(); }

    juce::DocumentWindow window { "Sizes", juce::Colours::white, 0 };
    juce::Component content;
};

TEST(SettledSize, TheLastSizeAskedForHoldsEverywhereAfterEarlierOnesWereStillOnTheirWay)
{
    SizedWindow sized;
    auto& window = sized.window;
    auto& content = sized.content;
    ASSERT_TRUE(guitest::deliverPostedMessages());
    ASSERT_NE(window.getPeer(), nullptr);

    const juce::Rectangle<int> sizes[] = { { 300, 700 }, { 300, 500 }, { 700, 500 }, { 320, 720 }, { 640, 480 } };
    for (const auto& size : sizes)
    {
        const auto where = ::testing::Message() << size.getWidth() << " x " << size.getHeight();
        // Two sizes asked for in a row, the first still on its way when the second is asked.
        content.setSize(size.getHeight(), size.getWidth());
        guitest::pumpMessages(1);
        ASSERT_TRUE(guitest::resizeSettled(content, size.getWidth(), size.getHeight())) << where;
        const auto windowSize = window.getBounds().withZeroOrigin();
        EXPECT_EQ(guitest::serverSize(*window.getPeer()), windowSize) << where;
        EXPECT_EQ(content.getBounds().withZeroOrigin(), size) << where;
        ASSERT_TRUE(guitest::deliverPostedMessages());
        EXPECT_EQ(content.getBounds().withZeroOrigin(), size) << where << ", once the notices were handled";
        EXPECT_EQ(window.getBounds().withZeroOrigin(), windowSize) << where;
    }
}

/** Sends the window a notice through the X server, so that the program reads what waits in its queue. */
void nudge(juce::ComponentPeer& peer)
{
    Display* display = XOpenDisplay(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toRawUTF8());
    ASSERT_NE(display, nullptr);
    const auto window = static_cast<Window>(reinterpret_cast<juce::pointer_sized_uint>(peer.getNativeHandle()));
    const unsigned char value = 1;
    XChangeProperty(display, window, XInternAtom(display, "TARNIL_TEST_NUDGE", False), XA_CARDINAL, 8, PropModeReplace,
                    &value, 1);
    XSync(display, False);
    XCloseDisplay(display);
}

// The manager held back after carrying out one size and before the next: the notice of the first puts the window
// back to it, and the window has not settled until the manager goes on.
TEST(SettledSize, AWindowIsNotSettledWhileTheManagerHasNotCarriedOutTheLastSize)
{
    const auto manager = juce::SystemStats::getEnvironmentVariable("TARNIL_TEST_WINDOW_MANAGER_PID", {}).getIntValue();
    if (manager <= 0)
        GTEST_SKIP() << "no window manager runs";
    SizedWindow sized;
    auto& window = sized.window;
    auto& content = sized.content;
    ASSERT_TRUE(guitest::resizeSettled(content, 400, 300));
    auto& peer = *window.getPeer();

    // The first size is carried out while the program reads nothing.
    content.setSize(300, 700);
    const auto first = window.getBounds().withZeroOrigin();
    for (int look = 0; look < 60000 && guitest::serverSize(peer) != first; ++look)
        juce::Thread::sleep(1);
    ASSERT_EQ(guitest::serverSize(peer), first);
    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    content.setSize(300, 500);
    nudge(peer);
    const bool reverted = guitest::pumpMessagesUntil([&] { return content.getHeight() == 700; }, 60000);
    // Held back, the manager never carries out the last size: however long the wait, it is not settled.
    const bool settledWhileHeld = guitest::resizeSettled(content, 300, 500, 200);
    ASSERT_EQ(::kill(manager, SIGCONT), 0);
    EXPECT_TRUE(reverted) << "the notice of the first size did not put the window back";
    EXPECT_FALSE(settledWhileHeld);

    ASSERT_TRUE(guitest::resizeSettled(content, 300, 500));
    EXPECT_EQ(content.getBounds().withZeroOrigin(), juce::Rectangle<int>(300, 500));
    EXPECT_EQ(guitest::serverSize(peer), window.getBounds().withZeroOrigin());
}

TEST(SettledSize, AComponentOffTheDesktopIsSizedAtOnce)
{
    juce::Component alone;
    EXPECT_TRUE(guitest::resizeSettled(alone, 123, 45, 0));
    EXPECT_EQ(alone.getBounds(), juce::Rectangle<int>(123, 45));
}

} // namespace
