// The start's first step: the display is opened (the framework forks for its desktop helpers there) while the
// program has one thread, and the start's threads begin after it.
#include "app/application/StartOrder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
