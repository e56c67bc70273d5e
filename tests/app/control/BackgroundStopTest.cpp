// Stopping the background work and quitting while a worker job waits on a
// portal that holds its request: the controller with its real window and
// views, the portal emulator on its own port. Every check is an
// order check: what held while the request was still held.

#include "app/application/TarnilToolApplication.h"
#include "app/control/ControllerTimers.h"
#include "app/control/common/ActionMessage.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/app/control/DeskInLanguage.h"
#include "tests/app/control/HeldPortal.h"
#include "tests/app/control/LineHistory.h"

namespace
{
using controllertest::ControllerFixture;
using controllertest::HeldPortal;
using MainWindow = TarnilToolApplication::MainWindow;

/** Every text the window shows (editors and labels, depth first). */
juce::StringArray shownTexts(juce::Component& root)
{
    juce::StringArray texts;
    std::function<void(juce::Component&)> visit = [&](juce::Component& component)
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
            texts.add(editor->getName() + "=" + editor->getText());
        else if (auto* label = dynamic_cast<juce::Label*>(&component))
            texts.add(label->getName() + "=" + label->getText());
        for (auto* child : component.getChildren())
            visit(*child);
    };
    visit(root);
    return texts;
}

class BackgroundStopTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        ASSERT_TRUE(portal.running());
        makeController(portal.baseUrl());
        controller->quitRequest = [this]
        {
            ++quitRequests;
            jobsAtQuit = controller->background().pool().getNumJobs();
            heldAtQuit = portal.heldCount();
        };
        window = std::make_unique<MainWindow>(controller.get());
    }

    void TearDown() override
    {
        // As the application ends: the work stops, the window and its views go, then the controller.
        if (controller != nullptr)
            controller->stopBackgroundWork();
        window.reset();
        portal.releaseAll();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ControllerFixture::TearDown();
    }

    /** Starts the incoming listing and waits until the portal holds its request. */
    void startListingHeldByThePortal()
    {
        if (controller->getDisplayName().isEmpty())
            controller->identifyUser();
        portal.holdEveryRequest();
        controller->actionListenerCallback(actionmessage::make("QUERY", "incoming"));
        ASSERT_TRUE(guitest::pumpMessagesUntil([this] { return portal.heldCount() > 0; }, 60000));
        // The listing runs; on a slow machine a timer's job may already wait behind it.
        ASSERT_GE(controller->background().pool().getNumJobs(), 1);
    }

    HeldPortal portal;
    std::unique_ptr<MainWindow> window;
    int jobsAtQuit = -1;
    int heldAtQuit = -1;
};

TEST_F(BackgroundStopTest, StopReturnsWhileThePortalStillHoldsTheRequestAndNoViewChangesAfterwards)
{
    startListingHeldByThePortal();
    const auto before = shownTexts(*window);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    controller->stopBackgroundWork();
    // Kept in the test report for the record; never asserted.
    RecordProperty("stopMilliseconds", int(juce::Time::getMillisecondCounterHiRes() - started));
    EXPECT_GT(portal.heldCount(), 0) << "the stop waited for the portal";
    EXPECT_EQ(controller->background().pool().getNumJobs(), 0) << "the job outlived the stop";
    EXPECT_FALSE(controller->background().isRunning(BackgroundWork::Timer::incoming));

    // Whatever the stopped job posted arrives now, and must change nothing.
    portal.releaseAll();
    ASSERT_TRUE(guitest::pumpMessagesUntil([this] { return portal.heldCount() == 0; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(shownTexts(*window), before);
    EXPECT_TRUE(controller->getIncoming().entries()->isEmpty());
}

TEST_F(BackgroundStopTest, ShutdownWithAJobInFlightEndsWithoutWaitingForThePortal)
{
    startListingHeldByThePortal();

    // The application's shutdown: stop, window, controller.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    controller->stopBackgroundWork();
    const int heldAfterStop = portal.heldCount();
    window.reset();
    controller.reset();
    RecordProperty("shutdownMilliseconds", int(juce::Time::getMillisecondCounterHiRes() - started));
    EXPECT_GT(heldAfterStop, 0);
    EXPECT_GT(portal.heldCount(), 0) << "the controller went while the portal still held the request";
}

TEST_F(BackgroundStopTest, CardRemovedQuitStopsTheJobFirst)
{
    startListingHeldByThePortal();
    ASSERT_TRUE(controller->background().isRunning(BackgroundWork::Timer::card));

    readers.removeCard(readerId);
    ASSERT_TRUE(guitest::pumpMessagesUntil([this] { return quitRequests > 0; }, 60000));
    EXPECT_EQ(jobsAtQuit, 0) << "the quit came before the job stopped";
    EXPECT_GT(heldAtQuit, 0) << "the quit waited for the portal";
}

TEST_F(BackgroundStopTest, ExitInTheStartDialogStopsTheJobFirst)
{
    startListingHeldByThePortal();
    readers.clear();
    controllertest::DialogClicker clicker;
    clicker.answer("Exit");
    controller->identifyUser();
    ASSERT_EQ(quitRequests, 1);
    EXPECT_EQ(jobsAtQuit, 0);
    EXPECT_GT(heldAtQuit, 0);
}
// The card taken out decides the quit while the listing job waits on the portal; the end then waits for the
// operation that runs (here the decision's own loop, which goes on until the job has ended and what it posted
// has come). From the decision on the timers are stopped, the job queued behind never starts and nothing the
// job posts applies.
TEST_F(BackgroundStopTest, AfterTheQuitsDecisionNoJobStartsAndNoResultApplies)
{
    startListingHeldByThePortal();
    controller->actionListenerCallback(actionmessage::make("CLICK", "av_Refresh(on)"));
    controller->queueJob("progress", &AppController::updateProgress);
    ASSERT_TRUE(controller->background().isRunning(BackgroundWork::Timer::progress));
    // The listing runs; behind it the progress job and whatever the Refresh queued with it.
    ASSERT_GE(controller->background().pool().getNumJobs(), 2);

    bool decided = false;
    bool timersRunAtDecision = true;
    int jobsAtDecision = -1;
    bool jobEnded = false;
    juce::StringArray shownAtDecision, shownAfterTheJob;
    int listedAfterTheJob = -1;
    controller->onQuitDecided = [&]
    {
        decided = true;
        timersRunAtDecision = controller->background().isRunning(BackgroundWork::Timer::progress) ||
                              controller->background().isRunning(BackgroundWork::Timer::incoming) ||
                              controller->sending.isArmed();
        jobsAtDecision = controller->background().pool().getNumJobs();
        shownAtDecision = shownTexts(*window);
        portal.releaseAll();
        jobEnded =
            guitest::pumpMessagesUntil([this] { return controller->background().pool().getNumJobs() == 0; }, 60000) &&
            guitest::deliverPostedMessages();
        shownAfterTheJob = shownTexts(*window);
        listedAfterTheJob = controller->getIncoming().entries()->size();
    };
    readers.removeCard(readerId);
    ASSERT_TRUE(guitest::pumpMessagesUntil([this] { return quitRequests > 0; }, 60000));
    ASSERT_TRUE(decided);
    EXPECT_FALSE(timersRunAtDecision) << "a timer still ran once the quit was decided";
    EXPECT_EQ(jobsAtDecision, 1) << "the job queued behind the running one was kept";
    ASSERT_TRUE(jobEnded) << "the running job never ended";
    EXPECT_EQ(shownAfterTheJob, shownAtDecision) << "the job's result applied after the decision";
    EXPECT_EQ(listedAfterTheJob, 0);
}

// Three ticks of the incoming listing while its job waits on the portal: the job of that kind is queued or running,
// so none of them adds a second.
TEST_F(BackgroundStopTest, TicksWhileTheListingIsHeldQueueNoSecondListingJob)
{
    startListingHeldByThePortal();
    IncomingChecker ticks(*controller);
    for (int tick = 0; tick < 3; ++tick)
        ticks.timerCallback();
    const auto jobs = controller->background().pool().getNamesOfAllJobs(false);
    int listings = 0;
    for (const auto& name : jobs)
        listings += name == "listIncoming" ? 1 : 0;
    EXPECT_EQ(listings, 1) << jobs.joinIntoString(", ");
}

// A job that ends by an exception: a document text that does not parse, refreshed against a reachable portal.
// The holder reads it in an alert of their language, and the program's log names the job and the cause.
class JobFailureTest : public desklanguage::InParameterLanguage<BackgroundStopTest>
{
};

TEST_P(JobFailureTest, AJobEndedByAnExceptionIsToldTheHolderAndLogged)
{
    const bool french = juce::String(GetParam()) == "fr";
    const auto title = french ? juce::String("Erreur") : juce::String("Error");
    const auto words = french ? juce::String::fromUTF8("Une t\xc3\xa2"
                                                       "che de fond s'est arr\xc3\xaat\xc3\xa9"
                                                       "e sur une erreur sans aboutir")
                              : juce::String("A task in the background ended on an error and did not finish");
    controller->identifyUser();
    controllertest::CapturedLog log;
    controllertest::LineHistory alerts(
        []
        {
            juce::StringArray shown;
            for (auto* alert : controllertest::alertWindows())
                shown.add(alert->getName() + " / " + alert->getDescription());
            return shown.joinIntoString("\n");
        });
    controller->document.setText("not a document, though longer than ten bytes");
    controller->document.setCopy(nullptr);
    controller->queueJob("progress", &AppController::updateProgress);

    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return alerts.said(words); }, 60000))
        << "no alert told the failure; the log has:\n"
        << log.text();
    EXPECT_TRUE(alerts.said(title + " / ")) << alerts.lines.joinIntoString("\n");
    EXPECT_TRUE(log.holds({ "progress", "ended on an error" })) << log.text();
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, JobFailureTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
