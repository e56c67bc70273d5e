// The start's first step: the display is opened (the framework forks for its desktop helpers there) while the
// program has one thread, and the start's threads begin after it.
#include "app/application/StartOrder.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>

namespace
{
/** The threads the process runs now, as the kernel lists them. */
int startOrderThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::atomic<int> startOrderForks { 0 };

/** True when a client owns the display's desktop settings (the XSETTINGS selection of screen 0). */
bool startOrderSettingsManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "_XSETTINGS_S0", False));
    XCloseDisplay(display);
    return owner != None;
}

// Without a settings manager the framework would ask helper programs for the theme and the scale: a child
// forked from a process whose threads may hold locks. The display is opened and read as a start does.
TEST(StartOrderTest, AStartWithNoSettingsManagerForksNoChild)
{
    if (startOrderSettingsManagerRuns())
        GTEST_SKIP() << "the test display has a settings manager";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pthread_atfork(
                nullptr, [] { ++startOrderForks; }, nullptr);
            startorder::StartOrder::openDisplay();
            const bool displayRead = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
            const bool dark = juce::Desktop::getInstance().isDarkModeActive();
            std::fprintf(stderr, "display read %d, dark %d, children forked %d\n", int(displayRead), int(dark),
                         startOrderForks.load());
            std::exit(displayRead && startOrderForks == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The step sets the font folder for the process's life: it runs in a process of its own.
TEST(StartOrderTest, TheDisplayIsOpenedBeforeTheFirstStartThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int before = startOrderThreadCount();
            bool languageChosen = false;
            int atDisplay = -1;
            startorder::StartOrder start;
            start.beforeFramework(
                [&languageChosen]
                {
                    languageChosen = true;
                    return juce::String("en");
                },
                startorder::StartOrder::Card::leaveAlone,
                [&]
                {
                    atDisplay = languageChosen ? startOrderThreadCount() : -1;
                    startorder::StartOrder::openDisplay();
                });
            const int started = startOrderThreadCount();
            start.endEarly();
            std::fprintf(stderr, "threads before %d, at the display %d, once started %d\n", before, atDisplay, started);
            // The threads may have ended already once it returns: only the count at the display is the test's.
            std::exit(atDisplay == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
