// Start-up identification, the Retry/Exit warning and the dispatch of
// messages through the controller over the real services and an emulated card.

#include "app/control/common/ActionMessage.h"
#include "tests/app/control/ControllerTestSupport.h"

namespace
{
using controllertest::ControllerFixture;
using controllertest::DialogClicker;

class ControllerStartTest : public ControllerFixture
{
};

// INIT identifies the holder from the card the fixture plugged in. A display name starting with
// "ERROR" would mean identification failed. The card timer must be running once INIT returns.
TEST_F(ControllerStartTest, InitIdentifiesTheHolderAndStartsTheCardCheck)
{
    auto& controller = makeController();
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_TRUE(controller.getDisplayName().isNotEmpty());
    EXPECT_FALSE(controller.getDisplayName().startsWith("ERROR"));
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(ControllerStartTest, NoReaderAsksRetryOrExitAndExitEndsTheProgram)
{
    // This removes the reader that SetUp plugged in, so INIT finds no reader and has to ask Retry
    // or Exit.
    readers.clear();
    auto& controller = makeController();
    DialogClicker clicker;
    // The answer is queued before INIT because the dialog is modal: INIT returns only after it is
    // answered. The clicker's timer fires inside the dialog's own loop.
    clicker.answer("Exit");
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_TRUE(clicker.seen[0].title.startsWith("ERROR")) << clicker.seen[0].title;
    EXPECT_TRUE(clicker.seen[0].text.contains("A proper card reader and card have not been detected."));
    EXPECT_EQ(quitRequests, 1);
    // After Exit no card check may be left running; otherwise it would keep polling a program that
    // is ending.
    EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::card));
}

TEST_F(ControllerStartTest, RetryAfterPluggingTheReaderContinues)
{
    readers.clear();
    auto& controller = makeController();
    DialogClicker clicker;
    // The before-step plugs a reader with a card in just ahead of the Retry click. Exactly one
    // dialog seen then proves the second attempt found the reader without asking again.
    clicker.answer("Retry", [this] { plugReaderWithCard(); });
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_FALSE(controller.getDisplayName().startsWith("ERROR"));
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}

TEST_F(ControllerStartTest, CommandDuringTheRetryDialogRunsOnceTheHolderIsKnown)
{
    readers.clear();
    auto& controller = makeController();
    const juce::File content(folder.getChildFile("notes.txt"));
    ASSERT_TRUE(content.replaceWithText("some notes"));
    // This starts true, so if the before-step never ran, the expectation that it is false fails.
    bool importedDuringDialog = true;
    DialogClicker clicker;
    clicker.answer("Retry",
                   [&]
                   {
                       // The framework hands queued messages to the dispatcher inside the dialog's loop.
                       controller.actionListenerCallback(actionmessage::make("COMMAND", content.getFullPathName()));
                       // This is read right after the COMMAND, still inside the dialog. It must be
                       // false because the import waits until a holder is known.
                       importedDuringDialog = controller.document.isUnsaved();
                       plugReaderWithCard();
                   });
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_FALSE(importedDuringDialog);
    EXPECT_TRUE(controller.document.isUnsaved()) << "the import ran after the holder was known";
    // The import of notes.txt takes the document path notes.kvx in the same folder.
    EXPECT_EQ(controller.document.path(), folder.getChildFile("notes.kvx").getFullPathName());
}

TEST_F(ControllerStartTest, TheCardTestedAheadIdentifiesTheHolderAsATestAtInitWould)
{
    auto& ahead = makeController();
    // The second call checks that testing the card ahead twice still leaves one usable result for
    // INIT.
    ahead.testCardAhead();
    ahead.testCardAhead();
    ahead.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_TRUE(ahead.background().isRunning(BackgroundWork::Timer::card));
    const juce::String aheadName = ahead.getDisplayName();
    // The first controller is destroyed here, before the next is built. makeController builds the
    // new one before the assignment drops the old, so without this both would hold the card at
    // once.
    controller.reset();

    auto& atInit = makeController();
    atInit.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_EQ(aheadName, atInit.getDisplayName());
    EXPECT_FALSE(aheadName.startsWith("ERROR")) << aheadName;
}

TEST_F(ControllerStartTest, RetryTestsTheCardAgainRatherThanReusingTheTestMadeAhead)
{
    // The test made ahead runs with no reader, so it fails. Retry must test the card again rather
    // than reuse that failure.
    readers.clear();
    auto& controller = makeController();
    controller.testCardAhead();
    DialogClicker clicker;
    clicker.answer("Retry", [this] { plugReaderWithCard(); });
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_EQ(clicker.seen.size(), 1u);
    EXPECT_FALSE(controller.getDisplayName().startsWith("ERROR"));
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}

TEST_F(ControllerStartTest, AControllerEndedBeforeItIdentifiedWaitsForTheTestMadeAhead)
{
    makeController().testCardAhead();
    // This ends the controller before it ever identified the holder. Its test made ahead must
    // still let the card go for the next controller.
    controller.reset();
    // The card is free again: the next controller reads it.
    auto& next = makeController();
    next.identifyUser();
    EXPECT_TRUE(next.background().isRunning(BackgroundWork::Timer::card));
}

namespace
{
/** Notes when an alert of the given title is made: it goes on the screen in the same call, never earlier. */
class AlertMadeClock : public juce::LookAndFeel_V4
{
public:
    // Installs itself as the default look-and-feel, so every alert made while it lives passes
    // through createAlertWindow. It keeps the previous default to restore it on destruction.
    explicit AlertMadeClock(juce::String titleToTime)
        : title(std::move(titleToTime)), previous(&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel(this);
    }
    ~AlertMadeClock() override { juce::LookAndFeel::setDefaultLookAndFeel(previous); }

    juce::AlertWindow* createAlertWindow(const juce::String& alertTitle, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override
    {
        // Only the first alert with the watched title is timed. The madeAt == 0 check keeps a
        // later alert of the same title from moving the mark.
        if (alertTitle == title && madeAt == 0)
            madeAt = juce::Time::getMillisecondCounter();
        return juce::LookAndFeel_V4::createAlertWindow(alertTitle, message, button1, button2, button3, iconType,
                                                       numButtons, associatedComponent);
    }

    // Zero means no alert with the title has been made yet.
    juce::uint32 madeAt = 0;

private:
    juce::String title;
    juce::LookAndFeel* previous;
};
} // namespace

TEST_F(ControllerStartTest, CardTakenOutEndsTheProgramSoonAfter)
{
    auto& controller = makeController();
    controller.identifyUser();
    ASSERT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
    // The alert stays readable for the whole delay: the program ends only that long after it is on the screen.
    // Its making is timed where it happens: a test that only looks now and then may see it late on a busy machine.
    AlertMadeClock alertMade("Operation");
    bool alertShownAtQuit = false;
    juce::uint32 quitAt = 0;
    // This replaces the fixture's quit hook. It still counts the quit, and also records when the
    // quit came and whether the "Operation" alert was on the screen then.
    controller.quitRequest = [&]
    {
        ++quitRequests;
        quitAt = juce::Time::getMillisecondCounter();
        alertShownAtQuit = alertTitles().contains("Operation");
    };
    // Taking the card out of the reader is what starts the alert and the delayed quit.
    readers.removeCard(readerId);
    // The cap only ends a hung test: how late the quit comes on a loaded machine is no verdict.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return quitRequests > 0; }, 120000));
    EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::card));
    ASSERT_NE(alertMade.madeAt, 0u) << "the program ended before the alert was shown";
    EXPECT_TRUE(alertShownAtQuit);
    // The whole delay lies between the alert's showing and the quit, give or take the millisecond counter's
    // steps, which the framework's timers count in (seen 2 ms short under ThreadSanitizer).
    constexpr juce::uint32 counterSteps = 10;
    // The 10 ms allowance absorbs the counter's steps. A quit that the counter shows 2 ms short of
    // the whole delay after the alert was made still passes.
    EXPECT_GE(quitAt - alertMade.madeAt + counterSteps,
              static_cast<juce::uint32>(AppController::cardGoneQuitMilliseconds));
}

TEST_F(ControllerStartTest, QueryWaitsForTheHolderThenShowsTheIncomingListingAndArmsItsTimer)
{
    auto& controller = makeController();
    // A QUERY before any holder is known must not arm the incoming timer yet. It runs once INIT
    // identifies the holder.
    controller.actionListenerCallback(actionmessage::make("QUERY", "incoming"));
    EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::incoming)) << "nobody is identified yet";
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::incoming));
    controller.stopBackgroundWork();
    EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::incoming));
    // Stopping background work must also leave no job queued or running in the pool, not just stop
    // the timers.
    EXPECT_EQ(controller.background().pool().getNumJobs(), 0);
}

TEST_F(ControllerStartTest, RefreshToggleStartsAndStopsMonitoring)
{
    auto& controller = makeController();
    // The argument in parentheses picks the direction. "on" starts monitoring and the progress
    // timer, and "off" stops both.
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Refresh(on)"));
    EXPECT_TRUE(controller.document.isMonitoring());
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::progress));
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Refresh(off)"));
    EXPECT_FALSE(controller.document.isMonitoring());
    EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::progress));
}

TEST_F(ControllerStartTest, UnmatchedIdsAndBrokenMessagesChangeNothing)
{
    auto& controller = makeController();
    // The list covers ids the dispatcher should not match, an unknown key, text that is not JSON,
    // and a COMMAND naming a file that does not exist.
    for (const auto* message : { "{\"CLICK\": \"av_Save\"}", "{\"CLICK\": \"av_Authenticate\"}",
                                 "{\"CLICK\": \"av_re-Send\"}", "{\"CLICK\": \"SEAL\"}", "{\"CLICK\": \"av_exit\"}",
                                 "{\"OTHER\": 1}", "garbage", "{\"COMMAND\": \"/no/such\"}" })
    {
        // Each message is checked right after it is sent, and every expectation streams the
        // message, so a failure names the message that caused it.
        controller.actionListenerCallback(message);
        EXPECT_FALSE(controller.document.isUnsaved()) << message;
        EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::incoming)) << message;
        EXPECT_FALSE(controller.background().isRunning(BackgroundWork::Timer::progress)) << message;
        EXPECT_EQ(quitRequests, 0) << message;
    }
    // After all the messages the document must still hold no text.
    EXPECT_TRUE(controller.document.text().empty());
}

TEST_F(ControllerStartTest, AbortLeavesWithoutAskingAndListsIncomingAgain)
{
    auto& controller = makeController();
    // av_Edit makes the document unsaved, which gives Abort something to discard.
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Edit"));
    EXPECT_TRUE(controller.document.isUnsaved());
    // No clicker is set up here, so any question Abort asked would go unanswered. The test expects
    // Abort to leave at once and list the incoming documents again.
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Abort"));
    EXPECT_FALSE(controller.document.isUnsaved());
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::incoming));
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(ControllerStartTest, ExitWithUnsavedChangesAsksAndCancelKeepsRunning)
{
    auto& controller = makeController();
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Edit"));
    DialogClicker clicker;
    clicker.answer("Cancel");
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Exit"));
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(clicker.seen[0].title, "Unsaved changes");
    EXPECT_EQ(quitRequests, 0);
    EXPECT_TRUE(controller.document.isUnsaved());

    // The same clicker is reused. answer queues the new reply and starts its timer again for the
    // second Exit.
    clicker.answer("Exit");
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Exit"));
    EXPECT_EQ(quitRequests, 1);
}

// Changes the holder let go when a later start handed its line over are not asked about again at the next load:
// one question per change, and a new change is asked about anew.
TEST_F(ControllerStartTest, UnsavedChangesTheHolderLetGoAreAskedAboutOnce)
{
    auto& controller = makeController();
    controller.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Edit"));
    ASSERT_TRUE(controller.document.isUnsaved());
    const juce::File content(folder.getChildFile("notes.txt"));
    ASSERT_TRUE(content.replaceWithText("some notes"));
    DialogClicker clicker;
    // Three replies are queued though two questions are expected. An unwanted extra question is
    // then answered instead of hanging the test, and the seen counts expose it.
    for (int question = 0; question < 3; ++question)
        clicker.answer(TRANS("av_Continue"));

    // With the edit still unsaved, QUERY asks once. Continue lets the changes go.
    controller.actionListenerCallback(actionmessage::make("QUERY", "incoming"));
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(clicker.seen[0].title, TRANS("Unsaved changes"));
    // The import after letting the changes go must not ask about them a second time.
    controller.actionListenerCallback(actionmessage::make("COMMAND", content.getFullPathName()));
    EXPECT_EQ(clicker.seen.size(), 1u) << "asked again about the changes let go";
    EXPECT_EQ(controller.document.path(), folder.getChildFile("notes.kvx").getFullPathName());

    // The imported content is a change of its own.
    ASSERT_TRUE(controller.document.isUnsaved());
    // The imported content is a new unsaved change, so this QUERY asks again, which makes two
    // dialogs seen.
    controller.actionListenerCallback(actionmessage::make("QUERY", "incoming"));
    EXPECT_EQ(clicker.seen.size(), 2u);
}
} // namespace
