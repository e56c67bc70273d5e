// One operation at a time, through the real controller and window against the
// portal emulator holding the operation's request: what comes meanwhile (a
// command, a close) waits for the operation, Cancel stops only the waiting,
// and the window goes on answering.

#include "app/application/SingleInstance.h"
#include "app/control/common/ViewCalls.h"
#include "app/text/WideText.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "tests/app/control/DemoDeskFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "views/envelope/EnvelopeView.h"
#include "views/envelope/ParticipantRow.h"
#include "views/envelope/PersonSelectionPopUp.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>

extern char** environ;

namespace
{
using controllertest::bytesOf;
using controllertest::contractText;
using controllertest::findNamed;
using controllertest::Script;

juce::FileChooserDialogBox* chooserShown()
{
    return dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
}

juce::FileBrowserComponent* browserIn(juce::Component& parent)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*>(&parent))
        return browser;
    for (auto* child : parent.getChildren())
        if (auto* browser = browserIn(*child))
            return browser;
    return nullptr;
}

juce::Button* buttonIn(juce::Component& parent, const juce::String& text)
{
    if (auto* button = dynamic_cast<juce::TextButton*>(&parent); button != nullptr && button->getButtonText() == text)
        return button;
    for (auto* child : parent.getChildren())
        if (auto* button = buttonIn(*child, text))
            return button;
    return nullptr;
}

/** Picks the file in the program's own file chooser and confirms it. */
void choose(const juce::File& file)
{
    auto* dialog = chooserShown();
    auto* browser = dialog == nullptr ? nullptr : browserIn(*dialog);
    ASSERT_NE(browser, nullptr);
    // Framed by the window manager as a dialog, with a title bar.
    auto* peer = dialog->getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_NE(peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0) << dialog->getName();
    browser->setFileName(file.getFullPathName());
    auto* confirm = buttonIn(*dialog, browser->getActionVerb());
    ASSERT_NE(confirm, nullptr);
    confirm->triggerClick();
}

/** The button of the modal alert or progress window with that caption, when one is shown. */
juce::TextButton* modalButton(const juce::String& caption)
{
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    return window == nullptr ? nullptr : controllertest::buttonNamed(*window, caption);
}

bool modalAlertTitled(const juce::String& title)
{
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    return window != nullptr && window->getName() == title;
}

#ifdef TARNIL_PROGRAM
/** The program started again with a file, in the folder and with the runtime folder given; it hands over and ends. */
class SecondStart
{
public:
    SecondStart(const juce::String& argument, const juce::File& folder, const juce::File& runtime)
    {
        std::vector<std::string> environment { "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() };
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = TARNIL_PROGRAM;
        std::string file = argument.toStdString();
        char* argv[] = { program.data(), file.data(), nullptr };
        const auto directory = folder.getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        if (posix_spawn(&id, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            id = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~SecondStart()
    {
        if (id > 0 && !hasEnded())
        {
            ::kill(id, SIGKILL);
            ::waitpid(id, nullptr, 0);
        }
    }

    bool hasEnded()
    {
        if (!ended && id > 0 && ::waitpid(id, &status, WNOHANG) == id)
            ended = true;
        return ended || id <= 0;
    }

    bool handedOver() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

private:
    pid_t id = -1;
    int status = 0;
    bool ended = false;
};

/** Claims the channel for later starts in a runtime folder of its own, as the program does at its start. */
singleinstance::Claim claimChannel(const juce::File& runtime)
{
    if (!runtime.createDirectory() || ::chmod(runtime.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};
    return singleinstance::claim(runtime.getFullPathName().toStdString(), {});
}
#endif

class HeldOperationTest : public controllertest::DemoDeskFixture
{
protected:
    void SetUp() override
    {
        startDaveDesk();
        controller->quitRequest = [this]
        {
            ++quits;
            modalsAtQuit = juce::ModalComponentManager::getInstance()->getNumModalComponents();
        };
    }

    void TearDown() override
    {
        watchdog.reset();
        DemoDeskFixture::TearDown();
    }

    /** Dave's accepted copy fetched and shown, with nothing running in the background. */
    void fetchedAndQuiet()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        controller->stopBackgroundWork();
        fetched = bytesOf(file);
        ASSERT_FALSE(fetched.empty());
    }

    /** Posts the message as the application does: handled by the loop that runs when it arrives. */
    void post(const juce::String& message)
    {
        auto* target = controller.get();
        juce::MessageManager::callAsync([target, message] { target->actionListenerCallback(message); });
    }

    void holdRoute(kvportal::Route route, kvportal::FaultPhase phase = kvportal::FaultPhase::before)
    {
        kvportal::FaultRule rule;
        rule.route = route;
        rule.times = -1;
        rule.phase = phase;
        rule.action = kvportal::FaultAction::hold();
        portal->addFault(rule);
        watchdog = std::make_unique<controllertest::HeldRequestWatchdog>(*portal, patience);
    }

    juce::String shownFile() const { return controller->document.path(); }

    /** Opens the fetched copy; Dave is then invited to sign. */
    void opened()
    {
        click("av_Open");
        ASSERT_EQ(controller->document.content(), contractText);
        ASSERT_TRUE(controller->document.isInvited());
        dismissAlerts();
    }

    /** A close while the operation's request is held: the operation ends and the program then quits. */
    /** A close while the request is held; a request the close stops unsettled is named in a notice at the end. */
    void closeWhileHeld(kvportal::Route route, const juce::String& id, bool leavesAnUnsettledRequest = false)
    {
        holdRoute(route);
        Script script;
        script.then([this] { return portal->heldCount() > 0 && modalButton("Cancel") != nullptr; },
                    [this] { post(actionmessage::make("CLICK", "av_Exit")); });
        bool unsettledToldAtQuit = false;
        Script notice;
        notice.then([] { return modalAlertTitled(TRANS("Requests the portal has not answered")); },
                    [&unsettledToldAtQuit]
                    {
                        unsettledToldAtQuit = true;
                        modalButton("OK")->triggerClick();
                    });
        click(id);
        EXPECT_TRUE(script.done()) << id << ": the request was never held behind a progress window";
        EXPECT_EQ(unsettledToldAtQuit, leavesAnUnsettledRequest) << id;
        EXPECT_EQ(quits, 1) << id;
        EXPECT_EQ(modalsAtQuit, 0) << id << ": the loop was ended under a nested one";
    }

    std::unique_ptr<controllertest::HeldRequestWatchdog> watchdog;
    std::string fetched;
    int quits = 0;
    int modalsAtQuit = -1;
};

// A command and a second start of the program that come while Open waits for the token run after it, in
// their order: the opened text goes to the opened file and the other files keep their bytes.
TEST_F(HeldOperationTest, CommandsDuringAHeldOpenWaitTheirTurnAndKeepTheirFiles)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    const auto draftB = folder.getChildFile("B.kvx");
    const auto draftC = folder.getChildFile("C.kvx");
    ASSERT_TRUE(draftB.replaceWithData(fetched.data(), fetched.size()));
    ASSERT_TRUE(draftC.replaceWithData(fetched.data(), fetched.size()));
    const auto opened = file.getFullPathName();

#ifdef TARNIL_PROGRAM
    // This process listens for later starts as the program does, and hands their lines to the controller.
    const auto runtime = folder.getChildFile("run");
    auto claim = claimChannel(runtime);
    ASSERT_EQ(claim.outcome, singleinstance::Outcome::listening);
    std::atomic<int> linesReceived { 0 };
    claim.server->start(laterstarts::handler(laterStartReceiver(linesReceived)));
    std::unique_ptr<SecondStart> secondStart;
#endif

    holdRoute(kvportal::Route::StoreToken);
    juce::String shownWhileHeld;
    int ticksAtPost = 0;
    Script script;
    script.then([this] { return portal->heldCount() > 0; },
                [&]
                {
                    post(actionmessage::make("COMMAND", draftB.getFullPathName()));
#ifdef TARNIL_PROGRAM
                    secondStart = std::make_unique<SecondStart>("C.kvx", folder, runtime);
#else
                    post(actionmessage::make("COMMAND", "\"" + draftC.getFullPathName() + "\""));
#endif
                    ticksAtPost = script.ticks;
                });
    // Both had many turns of the loop to be handled before the portal answers.
    script.then(
        [&]
        {
#ifdef TARNIL_PROGRAM
            if (!secondStart->hasEnded() || linesReceived.load() == 0)
                return false;
#endif
            return script.ticks > ticksAtPost + 10;
        },
        [&]
        {
            shownWhileHeld = shownFile();
            release();
        });
    click("av_Open");
    ASSERT_TRUE(script.done());
#ifdef TARNIL_PROGRAM
    EXPECT_TRUE(secondStart->handedOver());
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return shownFile() == draftC.getFullPathName(); }, patience));
    claim.server->stop();
#endif

    EXPECT_EQ(shownWhileHeld, opened) << "nothing else was loaded under the waiting Open";
    EXPECT_TRUE(bytesOf(file) != fetched) << "the opened text went to the opened document's file";
    EXPECT_TRUE(bytesOf(draftB) == fetched);
    EXPECT_TRUE(bytesOf(draftC) == fetched);
    EXPECT_EQ(shownFile(), draftC.getFullPathName()) << "the two ran after Open, in their order";
}

// Seal takes the document and its path once its question is answered: a command that comes while the question
// waits runs after the seal, and its file keeps its bytes.
TEST_F(HeldOperationTest, CommandDuringTheSealQuestionWaitsForTheSeal)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    const auto draftB = folder.getChildFile("B.kvx");
    ASSERT_TRUE(draftB.replaceWithData(fetched.data(), fetched.size()));
    const auto note = folder.getChildFile("note.txt");
    ASSERT_TRUE(note.replaceWithText("A note for Alice."));
    controller->contentFiles.importFile(note.getFullPathName());
    const auto sealedPath = shownFile();
    ASSERT_TRUE(sealedPath.endsWith("note.kvx")) << sealedPath;
    click("av_Envelope");
    ASSERT_NE(controller->views.envelopeView, nullptr);
    auto& envelope = *controller->views.envelopeView;
    dynamic_cast<juce::TextEditor*>(findNamed(envelope, "referenceText"))->setText("DV-2027-001", true);
    dynamic_cast<juce::TextEditor*>(findNamed(envelope, "subjectText"))->setText("A note", true);
    auto& field = envelope.getParticipantRow(0)->nameField;
    PersonSelectionPopUp* popUp = nullptr;
    ASSERT_TRUE(guitest::typeUntilOffered(
        field, "alice",
        [&]
        {
            popUp = envelope.getPersonPopUp();
            return popUp != nullptr && popUp->isVisible() && popUp->getNumPersons() == 1;
        },
        [&] { return popUp == nullptr || !popUp->isVisible(); }, patience));
    auto* person = popUp->getListBox().getComponentForRowNumber(0);
    ASSERT_NE(person, nullptr);
    ASSERT_NO_FATAL_FAILURE(guitest::clickThroughPeer(*person));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return envelope.getParticipants(true).size() == 1; }, patience));

    juce::String shownAtQuestion;
    int ticksAtPost = 0;
    Script script;
    script.then([] { return modalButton("Seal only") != nullptr; },
                [&]
                {
                    post(actionmessage::make("COMMAND", draftB.getFullPathName()));
                    ticksAtPost = script.ticks;
                });
    script.then([&] { return script.ticks > ticksAtPost + 10; },
                [&]
                {
                    shownAtQuestion = shownFile();
                    modalButton("Seal only")->triggerClick();
                });
    click("av_Seal");
    ASSERT_TRUE(script.done());
    EXPECT_EQ(shownAtQuestion, sealedPath) << "nothing was loaded under the waiting question";
    EXPECT_TRUE(bytesOf(draftB) == fetched) << "the sealed text went to its own file only";
    const auto sealed = bytesOf(juce::File(sealedPath));
    EXPECT_FALSE(sealed.empty());
    EXPECT_TRUE(sealed != fetched);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return shownFile() == draftB.getFullPathName(); }, patience))
        << "the command ran after the seal";
}

// A close from the window manager while a progress window waits for the portal: the request is given up,
// the operation returns and the program ends, never under the progress window's loop.
TEST_F(HeldOperationTest, CloseDuringTheOpenProgressWindowEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    closeWhileHeld(kvportal::Route::StoreToken, "av_Open");
    EXPECT_TRUE(bytesOf(file) == fetched) << "the given-up Open changed nothing";
}

TEST_F(HeldOperationTest, CloseDuringTheRemoteSignProgressWindowEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    ASSERT_NO_FATAL_FAILURE(opened());
    closeWhileHeld(kvportal::Route::Signature, "av_Sign/Contract", true);
}

TEST_F(HeldOperationTest, CloseDuringTheFetchProgressWindowEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    viewcalls::setDocUid(controller->views, uid);
    closeWhileHeld(kvportal::Route::StoreDocument, "av_Retry");
    EXPECT_TRUE(bytesOf(file) == fetched);
}

// Remote signing waits for the portal behind the progress window: the loop and its timers go on.
// Once the close is decided nothing else runs: a command and a second close queued behind it are dropped, the
// window stays hidden, and the program is told of the decision before it ends.
TEST_F(HeldOperationTest, MessagesQueuedBehindTheCloseAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    const auto draftB = folder.getChildFile("B.kvx");
    ASSERT_TRUE(draftB.replaceWithData(fetched.data(), fetched.size()));
    const auto shownBefore = shownFile();
    int decisions = 0;
    int quitsAtDecision = -1;
    controller->onQuitDecided = [&]
    {
        ++decisions;
        quitsAtDecision = quits;
    };
    post(actionmessage::make("CLICK", "av_Exit"));
    post(actionmessage::make("COMMAND", draftB.getFullPathName()));
    post(actionmessage::make("CLICK", "av_Refresh"));
    post(actionmessage::make("CLICK", "av_Exit"));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return quits > 0; }, patience));
    EXPECT_TRUE(guitest::deliverPostedMessages());

    EXPECT_EQ(quits, 1);
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(quitsAtDecision, 0) << "the decision is told before the end";
    EXPECT_TRUE(controller->isQuitDecided());
    EXPECT_EQ(shownFile(), shownBefore) << "a command after the close was run";
    EXPECT_FALSE(window->isVisible()) << "the window came back";
    EXPECT_TRUE(bytesOf(draftB) == fetched);
}

#ifdef TARNIL_PROGRAM
// The application stops taking later starts when the quit is decided, as wired here: a start during the end
// finds no program to hand its file to and starts afresh instead of handing it to one that drops it.
TEST_F(HeldOperationTest, AStartAfterTheCloseStartsAfresh)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    const auto runtime = folder.getChildFile("run");
    auto claim = claimChannel(runtime);
    ASSERT_EQ(claim.outcome, singleinstance::Outcome::listening);
    std::atomic<int> linesReceived { 0 };
    claim.server->start([&linesReceived](const juce::String&, std::shared_ptr<singleinstance::Reply>)
                        { ++linesReceived; });
    controller->onQuitDecided = [&claim] { claim.server.reset(); };
    const juce::File socket(singleinstance::socketPath(runtime.getFullPathName().toStdString()));
    ASSERT_TRUE(socket.exists());

    click("av_Exit");
    ASSERT_EQ(quits, 1);
    EXPECT_FALSE(socket.exists()) << "the ending program still takes later starts";
    SecondStart later("B.kvx", folder, runtime);
    // The later start claims the channel for itself: it runs as a program of its own.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return socket.exists() || later.hasEnded(); }, patience));
    EXPECT_TRUE(socket.exists());
    EXPECT_FALSE(later.handedOver());
    EXPECT_EQ(linesReceived.load(), 0);
}
#endif

// A close that comes while Open waits cancels Open alone: a Load that came before it still asks for its file,
// loads it, and the close then ends the program.
TEST_F(HeldOperationTest, StepsHeldBeforeACloseRunWithTheirOwnDialogs)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    const auto draftB = folder.getChildFile("B.kvx");
    ASSERT_TRUE(draftB.replaceWithData(fetched.data(), fetched.size()));
    holdRoute(kvportal::Route::StoreToken);
    Script script;
    script.then([this] { return portal->heldCount() > 0 && modalButton("Cancel") != nullptr; },
                [this]
                {
                    post(actionmessage::make("CLICK", "av_Load"));
                    post(actionmessage::make("CLICK", "av_Exit"));
                });
    juce::String shownAtChoice;
    script.then([] { return chooserShown() != nullptr; },
                [&]
                {
                    shownAtChoice = shownFile();
                    choose(draftB);
                });
    click("av_Open");
    EXPECT_TRUE(script.done()) << "the Load held before the close never showed its file chooser";
    EXPECT_EQ(shownAtChoice, file.getFullPathName()) << "the Load ran before Open had ended";
    EXPECT_EQ(shownFile(), draftB.getFullPathName()) << "the chosen file was not loaded";
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(modalsAtQuit, 0);
    EXPECT_TRUE(bytesOf(file) == fetched) << "the given-up Open changed nothing";
}

TEST_F(HeldOperationTest, RemoteSignWithAHeldRequestKeepsTheWindowAnswering)
{
    ASSERT_NO_FATAL_FAILURE(fetchedAndQuiet());
    ASSERT_NO_FATAL_FAILURE(opened());
    holdRoute(kvportal::Route::Signature);
    int ticksAtHold = -1;
    bool progressWindowShown = false;
    Script script;
    script.then([this] { return portal->heldCount() > 0; },
                [&]
                {
                    ticksAtHold = script.ticks;
                    progressWindowShown = modalButton("Cancel") != nullptr;
                });
    script.then([&] { return script.ticks > ticksAtHold + 5; }, [this] { release(); });
    click("av_Sign/Contract");

    ASSERT_TRUE(script.done()) << "the timers stood still while the portal held the signature";
    EXPECT_TRUE(progressWindowShown);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return signatureCount(bytesOf(file)) == 2; }, patience))
        << "the signature registered once released reaches the file; told: "
        << dismissAlerts().joinIntoString(" | ").toStdString();
}

class HeldAnswerTest : public HeldOperationTest
{
protected:
    bool answerButtonsOn() const
    {
        for (const char* id : { "av_Accept", "av_Refuse", "av_Ignore" })
        {
            auto* button =
                controller->views.signatureView == nullptr ? nullptr : findNamed(*controller->views.signatureView, id);
            if (button == nullptr || !button->isEnabled() || !button->isVisible())
                return false;
        }
        return true;
    }

    bool failureTold = false;
};

// Cancel stops the waiting, not the answer: what the portal did decides what the program shows. An accept the
// portal never took offers the choice again and lists the document; one it took, though its reply was given up
// or lost behind a failure, fetches the document as a successful accept does (after a Cancel, in the background).
TEST_F(HeldAnswerTest, CancelOrFailureOfAcceptLeavesListsButtonsAndFilesAsThePortalHoldsThem)
{
    struct Row
    {
        const char* name;
        kvportal::FaultPhase phase;
        bool held;
        bool applied;
    };
    const Row rows[] = {
        { "cancel before the portal applied it", kvportal::FaultPhase::before, true, false },
        { "cancel after the portal applied it", kvportal::FaultPhase::after, true, true },
        { "a failure after the portal applied it", kvportal::FaultPhase::after, false, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (&row != rows)
        {
            // Each row starts from the portal's first state with a desk of its own.
            TearDown();
            SetUp();
        }
        ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
        controller->stopBackgroundWork();
        kvportal::FaultRule rule;
        rule.route = kvportal::Route::IncomingAccept;
        rule.times = -1;
        rule.phase = row.phase;
        rule.action = row.held ? kvportal::FaultAction::hold() : kvportal::FaultAction::status(500, "desk on fire");
        portal->addFault(rule);
        watchdog = std::make_unique<controllertest::HeldRequestWatchdog>(*portal, patience);

        failureTold = false;
        Script script;
        if (row.held)
            script.then([this] { return portal->heldCount() > 0 && modalButton("Cancel") != nullptr; },
                        [] { modalButton("Cancel")->triggerClick(); });
        Script failure;
        failure.then([] { return modalAlertTitled("ACCEPT Document Failure"); },
                     [this]
                     {
                         failureTold = true;
                         modalButton("OK")->triggerClick();
                     });
        click("av_Accept");
        // The held request stays held: only later requests pass.
        portal->clearFaults();
        EXPECT_TRUE(script.done());

        const bool inStore1 = controller->services.availableStore->documentExists(widetext::toWide(uid));
        EXPECT_EQ(inStore1, row.applied);
        // A Cancel the holder chose is no failure, and an accept the portal took is none either.
        EXPECT_FALSE(failureTold);
        if (row.applied)
        {
            // After a Cancel the copy comes in the background, once the portal was asked what it did.
            EXPECT_TRUE(guitest::pumpMessagesUntil(
                [this] { return documentFile().isNotEmpty() && shownFile() == documentFile(); }, patience))
                << "the accepted document is fetched and shown";
            continue;
        }
        EXPECT_TRUE(documentFile().isEmpty());
        EXPECT_EQ(listedUid(), uid) << "the portal still offers it";
        EXPECT_TRUE(answerButtonsOn()) << "accept, refuse and ignore are offered again";
        const auto shownInList = [this]
        {
            const auto* list = controller->getIncoming().entries();
            return list->size() == 1 && widetext::toJuce(list->getFirst()->docUid) == uid;
        };
        EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return shownInList() && answerButtonsOn(); }, patience))
            << "the listing resumes";
    }
}

// A portal's error body reaches the holder as text an alert can show: its lines kept, its control bytes gone,
// its length bounded.
TEST_F(HeldAnswerTest, AFailureBodyIsQuotedAsTextAnAlertCanShow)
{
    ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
    controller->stopBackgroundWork();
    const std::string body = "desk on fire\r\n\x1b[31mrun\x1b[0m\x07 now\x01\x7f" + std::string(8000, 'x');
    kvportal::FaultRule rule;
    rule.route = kvportal::Route::IncomingAccept;
    rule.times = -1;
    rule.action = kvportal::FaultAction::status(500, body);
    portal->addFault(rule);

    juce::String told;
    Script failure;
    failure.then([] { return modalAlertTitled("ACCEPT Document Failure"); },
                 [&told]
                 {
                     told = juce::Component::getCurrentlyModalComponent()->getDescription();
                     modalButton("OK")->triggerClick();
                 });
    click("av_Accept");
    portal->clearFaults();
    ASSERT_TRUE(failure.done());

    EXPECT_TRUE(told.contains("HTTP_500 desk on fire\n[31mrun[0m now")) << told;
    int controls = 0;
    for (auto character : told)
        if (character != '\n' && character != '\t' && (character < 0x20 || (character >= 0x7F && character <= 0x9F)))
            ++controls;
    EXPECT_EQ(controls, 0) << "control characters in the alert";
    EXPECT_LT(told.length(), 2100) << "the body is quoted at a length an alert can show";
    EXPECT_GT(told.length(), 1900);
}

// Load and Import stop the open document's work only once a file is chosen and the question answered.
TEST_F(HeldOperationTest, LoadOrImportCancelledAtTheQuestionKeepsTheWorkRunning)
{
    const auto document = folder.getChildFile("other.kvx");
    const auto content = folder.getChildFile("notes.txt");
    ASSERT_TRUE(document.replaceWithText("not looked at"));
    ASSERT_TRUE(content.replaceWithText("some notes"));
    click("av_Edit");
    ASSERT_TRUE(controller->document.isUnsaved());
    click("av_Refresh(on)");
    ASSERT_TRUE(controller->background().isRunning(BackgroundWork::Timer::progress));
    const auto shown = shownFile();

    const std::pair<const char*, juce::File> rows[] = { { "av_Load", document }, { "av_Import", content } };
    for (const auto& [id, chosen] : rows)
    {
        SCOPED_TRACE(id);
        Script script;
        script.then([] { return chooserShown() != nullptr; }, [chosen = chosen] { choose(chosen); });
        juce::String question;
        script.then([] { return modalAlertTitled("Unsaved changes"); },
                    [&question]
                    {
                        question = juce::Component::getCurrentlyModalComponent()->getDescription();
                        modalButton("Cancel")->triggerClick();
                    });
        click(id);
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(question.contains("If you go on")) << question << ": the holder is not leaving the program";
        EXPECT_TRUE(controller->background().isRunning(BackgroundWork::Timer::progress))
            << "the open document's monitoring goes on";
        EXPECT_TRUE(controller->document.isUnsaved());
        EXPECT_EQ(shownFile(), shown);
    }
}
} // namespace
