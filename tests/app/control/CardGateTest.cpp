// The card gate over the emulated reader: a second gated operation while the
// first one's dialog is open, and a card whose finger reference is blocked.

#include "app/control/GatedOperations.h"
#include "tests/app/control/ControllerTestSupport.h"

namespace
{
using controllertest::ControllerFixture;
using controllertest::DialogClicker;

int operationsRun = 0;

void countingOperation(AppController&, juce::String& status)
{
    ++operationsRun;
    status = "OK: counted";
}

class CardGateTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        operationsRun = 0;
    }
};

TEST_F(CardGateTest, ASecondGatedOperationDuringTheFirstIsRefused)
{
    readers.clear();
    auto& controller = makeController();
    juce::String secondStatus = "untouched";
    bool secondReturned = false;
    DialogClicker clicker;
    // While the first gate shows its refusal, a second gated operation is asked for.
    clicker.answer("OK",
                   [&]
                   {
                       secondStatus.clear();
                       runCardGatedOperation(&countingOperation, controller, secondStatus);
                       secondReturned = true;
                   });
    juce::String status;
    runCardGatedOperation(&countingOperation, controller, status);

    ASSERT_EQ(clicker.seen.size(), 1u) << "the second gate opened a dialog of its own";
    EXPECT_TRUE(clicker.seen[0].text.contains("No reader connected!")) << clicker.seen[0].text;
    EXPECT_TRUE(secondReturned);
    EXPECT_TRUE(secondStatus.isEmpty());
    EXPECT_EQ(operationsRun, 0);
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));

    // Once the first has ended the gate opens again.
    plugReaderWithCard();
    runCardGatedOperation(&countingOperation, controller, status);
    EXPECT_EQ(operationsRun, 1);
    EXPECT_EQ(status, "OK: counted");
}

TEST_F(CardGateTest, BlockedFingerReferenceTellsThatTheAttemptsAreExhausted)
{
    readers.clear();
    auto blocked = controllertest::holderCard();
    blocked.tryCounter = 0;
    readerId = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
    readers.insertCard(readerId, blocked);
    auto& controller = makeController();
    DialogClicker clicker;
    clicker.answer("OK");
    juce::String status;
    runCardGatedOperation(&countingOperation, controller, status);

    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_TRUE(clicker.seen[0].text.contains("All identification attempts exhausted! ... please replace the card"))
        << clicker.seen[0].text;
    EXPECT_EQ(operationsRun, 0);
    EXPECT_TRUE(status.isEmpty());
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}
} // namespace
