// A gated operation whose portal request the portal holds: the window keeps
// running its loop behind the progress window, and Cancel ends the request.

#include "app/control/GatedOperations.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/app/control/HeldPortal.h"

namespace
{
using controllertest::ControllerFixture;
using controllertest::HeldPortal;

class TickCounter : public juce::Timer
{
public:
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

/** Clicks the "Cancel" button of the modal window once ready() says so. */
class CancelClicker : public juce::Timer
{
public:
    explicit CancelClicker(std::function<bool()> readyCheck) : ready(std::move(readyCheck)) { startTimer(50); }
    ~CancelClicker() override { stopTimer(); }

    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (window == nullptr)
            return;
        auto* button = controllertest::buttonNamed(*window, "Cancel");
        if (button == nullptr || !ready())
            return;
        stopTimer();
        button->triggerClick();
    }

private:
    std::function<bool()> ready;
};

class GatedPortalCallTest : public ControllerFixture
{
protected:
    void TearDown() override
    {
        portal.releaseAll();
        ControllerFixture::TearDown();
    }

    HeldPortal portal;
};

TEST_F(GatedPortalCallTest, AcceptAgainstAHoldingPortalKeepsTheWindowResponsiveAndCancelEndsIt)
{
    ASSERT_TRUE(portal.running());
    auto& controller = makeController(portal.baseUrl());
    controller.identifyUser();
    controller.getIncoming().selectedUid = "EMU1.0000000000000001.1";
    portal.holdEveryRequest();

    TickCounter counter;
    int ticksAtHold = -1;
    int ticksWhileHeld = -1;
    int heldAtCancel = -1;
    bool cancelled = false;
    // Clicks Cancel once the portal holds the request and the window's timers went on firing meanwhile.
    CancelClicker clicker(
        [&]
        {
            if (portal.heldCount() == 0)
                return false;
            if (ticksAtHold < 0)
                ticksAtHold = counter.ticks;
            if (counter.ticks <= ticksAtHold + 2)
                return false;
            ticksWhileHeld = counter.ticks - ticksAtHold;
            heldAtCancel = portal.heldCount();
            cancelled = true;
            return true;
        });
    counter.startTimer(20);
    juce::String status;
    runCardGatedOperation(&gatedoperations::accept, controller, status);
    counter.stopTimer();

    ASSERT_TRUE(cancelled) << "no progress window with Cancel was shown";
    EXPECT_GT(ticksWhileHeld, 0);
    EXPECT_GT(heldAtCancel, 0);
    EXPECT_GT(portal.heldCount(), 0) << "the operation ended only once the portal let the request go";
    EXPECT_TRUE(status.startsWith("ERROR")) << status;
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}
} // namespace
