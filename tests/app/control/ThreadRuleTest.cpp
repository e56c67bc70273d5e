// The views are the message thread's: every call of the controller on a view passes one funnel, which holds the
// rule, and a debug build fails whatever test breaks it.
#include "app/control/common/ViewCalls.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "views/journal/JournalView.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace
{
using controllertest::ControllerFixture;

class ThreadRuleTest : public ControllerFixture
{
};

TEST_F(ThreadRuleTest, AViewCalledOffTheMessageThreadFailsTheTest)
{
#if !JUCE_DEBUG
    GTEST_SKIP() << "the framework's assertions are compiled in debug builds only";
#endif
    auto& controller = makeController();
    JournalView journal(controller);
    viewcalls::setJournalInfo(controller.views, "on the message thread");
    EXPECT_EQ(viewcalls::journalInfo(controller.views), "on the message thread");

    testing::TestPartResultArray broken;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &broken);
        std::thread worker([&controller] { viewcalls::setJournalInfo(controller.views, "off the message thread"); });
        worker.join();
    }
    bool funnelHeldTheRule = false;
    for (int index = 0; index < broken.size(); ++index)
        funnelHeldTheRule =
            funnelHeldTheRule ||
            juce::String(broken.GetTestPartResult(index).message()).contains("JUCE Assertion failure in ViewCalls.cpp");
    EXPECT_TRUE(funnelHeldTheRule) << broken.size() << " failures, none of the view calls' funnel";
}
} // namespace
