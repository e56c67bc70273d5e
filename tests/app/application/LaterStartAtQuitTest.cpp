// A later start of the program that hands its file over at the moment the
// running instance decides to quit. The running instance is the real
// controller and window in this process, listening on the real channel as the
// program does; the later start is the program itself on the test display.
// Whatever the moment, the file ends open in a program that stays.

#include "app/application/LaterStarts.h"
#include "app/application/SingleInstance.h"
#include "app/control/common/ActionMessage.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/application/ProgramTestSupport.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/HeaderOnlyPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <linux/sockios.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using programtest::countWindows;
using programtest::describeWindows;
using programtest::isMainWindow;
using programtest::Program;

/** The waits' cap: it only ends a hung test. */
constexpr int patience = 180000;

/** The modal alert shown, when it has that title and its text says that. */
juce::AlertWindow* modalAlert(const juce::String& title, const juce::String& saying)
{
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    return window != nullptr && window->getName() == title && window->getDescription().contains(saying) ? window
                                                                                                        : nullptr;
}

class LaterStartAtQuitTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        startDesk(applicationtest::contractWorld(), "alice");
        controller->quitRequest = [this] { ++quits; };
        for (const char* name : { "run", "home", "work" })
            ASSERT_TRUE(folder.getChildFile(name).createDirectory());
        ::chmod(path("run").c_str(), 0700);
        controllertest::holderCard().save(path("card.json"));
        // Not a document: the program that reads it says so in an alert of its own.
        ASSERT_TRUE(folder.getChildFile("work/broken.kvx").replaceWithText("not a kavro document"));
    }

    std::string path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    std::vector<std::string> settings() const
    {
        return { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path("run"), "TARNIL_CARD_IMAGE=" + path("card.json"),
                 "KAVROLANG=en" };
    }

    /** Listens for later starts as the program does; from the quit's decision on, it takes none. */
    void listen(singleinstance::InstanceServer::Handler handler,
                std::chrono::milliseconds replyLimit = singleinstance::InstanceServer::defaultReplyLimit)
    {
        channel = singleinstance::claim(path("run"), {});
        ASSERT_EQ(channel.outcome, singleinstance::Outcome::listening);
        controller->onQuitDecided = [this] { channel.server.reset(); };
        channel.server->start(std::move(handler), replyLimit);
    }

    /** The program's answer to later starts, each line counted as it arrives. */
    singleinstance::InstanceServer::Handler countingArrivals()
    {
        auto answer = laterstarts::handler(laterStartReceiver(linesSentOn));
        return [this, answer](const juce::String& commandLine, std::shared_ptr<singleinstance::Reply> reply)
        {
            ++linesReceived;
            answer(commandLine, std::move(reply));
        };
    }

    /** The program started again with the file, from its folder. */
    std::unique_ptr<Program> laterStart() const
    {
        return std::make_unique<Program>(std::vector<std::string> { "broken.kvx" }, settings(), path("work"));
    }

    static bool readTheFile(long pid)
    {
        return countWindows(pid, [](const std::string& name) { return name == "Error: Document Parsing Failure"; }) ==
               1;
    }

    /** The later start runs as the program, with its file read, and takes the starts after it. */
    void runsAsTheProgramWithItsFile(Program& later) const
    {
        EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return later.hasEnded() || readTheFile(later.pid()); }, patience))
            << describeWindows();
        EXPECT_FALSE(later.hasEnded()) << "the later start ended as if its file had been taken: " << later.howItEnded();
        EXPECT_TRUE(readTheFile(later.pid())) << "the file was never read:" << describeWindows();
        EXPECT_EQ(countWindows(later.pid(), isMainWindow), 1) << "the later start does not run as the program";
        EXPECT_TRUE(singleinstance::connectTo(singleinstance::socketPath(path("run"))).isValid())
            << "nothing takes the starts after it";
    }

    /**
        With unsaved changes, the close asks; while its question is shown the program is started again with the
        file, and once its line has come the question gets the answer. The command then asks its own question
        when it runs, which gets the second answer.
    */
    std::unique_ptr<Program> handedOverWhileTheCloseAsks(const juce::String& answer,
                                                         const juce::String& commandAnswer = {})
    {
        click("av_Edit");
        EXPECT_TRUE(controller->document.isUnsaved());
        listen(countingArrivals());
        std::unique_ptr<Program> later;
        controllertest::Script script;
        script.then([] { return modalAlert("Unsaved changes", "If you exit") != nullptr; },
                    [&] { later = laterStart(); });
        script.then(
            [&] { return linesReceived.load() > 0 && modalAlert("Unsaved changes", "If you exit") != nullptr; },
            [&]
            {
                EXPECT_EQ(linesSentOn.load(), 0) << "the line was sent on while the close could still drop it";
                controllertest::buttonNamed(*modalAlert("Unsaved changes", "If you exit"), answer)->triggerClick();
            });
        if (commandAnswer.isNotEmpty())
            script.then([] { return modalAlert("Unsaved changes", "If you go on") != nullptr; },
                        [&] {
                            controllertest::buttonNamed(*modalAlert("Unsaved changes", "If you go on"), commandAnswer)
                                ->triggerClick();
                        });
        click("av_Exit");
        EXPECT_TRUE(script.done()) << "the later start's line never came during the question";
        if (later == nullptr || !later->started())
            return nullptr;
        return later;
    }

    int quits = 0;
    std::atomic<int> linesReceived { 0 };
    std::atomic<int> linesSentOn { 0 };
    singleinstance::Claim channel;
};

// The close reaches the controller after the line has come and before it is handled: the instance that ends
// does not take it, and the later start runs as the program with its file.
TEST_F(LaterStartAtQuitTest, AFileHandedOverAsTheQuitIsDecidedOpensInAProgramThatStays)
{
    auto answer = laterstarts::handler(laterStartReceiver(linesSentOn));
    auto* target = controller.get();
    ASSERT_NO_FATAL_FAILURE(listen(
        [this, answer, target](const juce::String& commandLine, std::shared_ptr<singleinstance::Reply> reply)
        {
            ++linesReceived;
            juce::MessageManager::callAsync(
                [target] { target->actionListenerCallback(actionmessage::make("CLICK", "av_Exit")); });
            answer(commandLine, std::move(reply));
        }));

    auto later = laterStart();
    ASSERT_TRUE(later->started());
    runsAsTheProgramWithItsFile(*later);
    EXPECT_EQ(linesReceived.load(), 1);
    EXPECT_EQ(quits, 1) << "the close was not decided";
    EXPECT_EQ(linesSentOn.load(), 0) << "the ending instance acted on the line";
}

// A later start connects and then talks too slowly to ever finish its line, each byte in time to keep the
// channel waiting for the next. The quit's decision cuts it off instead of waiting: the window goes on while the
// later start is still talking.
TEST_F(LaterStartAtQuitTest, TheQuitsDecisionDoesNotWaitForALaterStartThatIsStillTalking)
{
    ASSERT_NO_FATAL_FAILURE(listen(countingArrivals()));
    std::atomic<bool> held { false };
    std::atomic<bool> answered { false };
    std::atomic<bool> gaveUp { false };
    std::thread talker(
        [&]
        {
            const auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
            bool read = false;
            auto connection = headeronlypeer::connectWithHeaderRead(path("run"), cap, read);
            if (!connection.isValid() || !read)
                return;
            held = true;
            while (!answered && std::chrono::steady_clock::now() < cap)
            {
                const char byte = 'a';
                ::send(connection.get(), &byte, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            gaveUp = !answered;
        });
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return held.load(); }, patience));
    click("av_Exit");
    answered = true;
    talker.join();
    EXPECT_EQ(quits, 1) << "the close was not decided";
    EXPECT_FALSE(gaveUp.load()) << "the quit's decision waited for the later start to stop talking";
    EXPECT_EQ(linesReceived.load(), 0);
    EXPECT_EQ(channel.server, nullptr);
}

// The line comes while the close asks about the unsaved changes; its start waits for the answer. Exit ends this
// instance and the later start runs as the program with its file.
TEST_F(LaterStartAtQuitTest, AFileHandedOverWhileTheCloseAsksOpensInAProgramThatStaysWhenTheAnswerIsExit)
{
    auto later = handedOverWhileTheCloseAsks("Exit");
    ASSERT_TRUE(later != nullptr);
    EXPECT_EQ(quits, 1);
    runsAsTheProgramWithItsFile(*later);
}

// Cancel keeps this instance: it opens the file (after its own question) and lets the later start end.
TEST_F(LaterStartAtQuitTest, AFileHandedOverWhileTheCloseAsksOpensHereWhenTheAnswerIsCancel)
{
    auto later = handedOverWhileTheCloseAsks("Cancel", "Continue");
    ASSERT_TRUE(later != nullptr);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return later->hasEnded(); }, patience));
    EXPECT_EQ(later->exitCode(), 0) << later->howItEnded();
    EXPECT_TRUE(controllertest::takeAlertsOnceShown("Error: Document Parsing Failure")
                    .joinIntoString("|")
                    .contains("Error: Document Parsing Failure"))
        << "the file was not read here";
}

// The question stays up longer than the channel's limit: the line is refused in time, the later start runs as the
// program with its file while the question is still shown, and Cancel then keeps this instance without the line.
TEST_F(LaterStartAtQuitTest, ALineThatWaitsLongerThanTheLimitIsRefusedAndOpensInTheLaterStart)
{
    click("av_Edit");
    ASSERT_NO_FATAL_FAILURE(listen(countingArrivals(), std::chrono::milliseconds(500)));
    std::unique_ptr<Program> later;
    bool laterRanWhileAsked = false;
    controllertest::Script script;
    script.then([] { return modalAlert("Unsaved changes", "If you exit") != nullptr; }, [&] { later = laterStart(); });
    script.then(
        [&] { return later->hasEnded() || readTheFile(later->pid()); },
        [&]
        {
            laterRanWhileAsked = modalAlert("Unsaved changes", "If you exit") != nullptr;
            controllertest::buttonNamed(*modalAlert("Unsaved changes", "If you exit"), "Cancel")->triggerClick();
        });
    click("av_Exit");
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(later->started());
    EXPECT_TRUE(laterRanWhileAsked);
    EXPECT_EQ(linesReceived.load(), 1);
    runsAsTheProgramWithItsFile(*later);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(linesSentOn.load(), 0) << "the refused line was acted on here as well";
    EXPECT_FALSE(dismissAlerts().joinIntoString("|").contains("Error: Document Parsing Failure"))
        << "the refused line's file was read here";
}
} // namespace
