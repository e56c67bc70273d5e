// What the controller tells in an alert shown later is read once it is shown, however long that takes: the
// helpers wait for the alerts on their way, not for a span of time.

#include "app/control/common/ViewCalls.h"
#include "tests/app/control/ControllerTestSupport.h"

#include <thread>

namespace
{
class ToldAlertsTest : public controllertest::ControllerFixture
{
};

// Told from the message thread and from a job's thread, each alert is read once, and none is on its way after.
TEST_F(ToldAlertsTest, AnAlertToldLaterIsReadOnceShown)
{
    makeController();
    const auto tellFromTheMessageThread = [this]
    {
        viewcalls::alertLater(controller->views, "Status", "told on the message thread",
                              juce::MessageBoxIconType::InfoIcon);
    };
    const auto tellFromAJob = [this]
    {
        std::thread job(
            [this] {
                viewcalls::alertLater(controller->views, "Error", "told by a job",
                                      juce::MessageBoxIconType::WarningIcon);
            });
        job.join();
    };
    const struct
    {
        const char* title;
        const char* text;
        std::function<void()> tell;
    } cases[] = { { "Status", "told on the message thread", tellFromTheMessageThread },
                  { "Error", "told by a job", tellFromAJob } };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        const int before = viewcalls::alertsOnTheirWay();
        row.tell();
        EXPECT_EQ(viewcalls::alertsOnTheirWay(), before + 1);
        const auto alerts = controllertest::takeShownAlerts();
        ASSERT_EQ(alerts.size(), 1) << alerts.joinIntoString("\n");
        EXPECT_TRUE(alerts[0].startsWith(row.title + juce::String(" / "))) << alerts[0];
        EXPECT_TRUE(alerts[0].contains(row.text)) << alerts[0];
        EXPECT_EQ(viewcalls::alertsOnTheirWay(), 0);
        EXPECT_TRUE(controllertest::alertWindows().isEmpty()) << "a read alert stays";
    }
}
} // namespace
