// The application's end with a document on screen and its work running: the
// window and its views go before the controller they report to, and nothing
// the sanitizers would catch touches what went first.

#include "app/application/TarnilToolApplication.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

namespace
{
using applicationtest::contractWorld;
class ShutdownOrderTest : public controllertest::PortalDeskFixture
{
};

TEST_F(ShutdownOrderTest, WindowAndViewsGoBeforeTheControllerWithTheWorkStopped)
{
    startDesk(contractWorld(), "alice");
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    click("av_Refresh(on)");
    ASSERT_TRUE(controller->background().isRunning(BackgroundWork::Timer::progress));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->views.signatureList.size() > 0; }, 60000));

    TarnilToolApplication::deleteInOrder(window, controller);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(controller, nullptr);
    // The shared list models no longer point into the controller's lists.
    EXPECT_EQ(SignaturesListBoxModel::instance().getNumRows(), 0);
}
} // namespace
