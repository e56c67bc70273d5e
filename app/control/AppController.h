#pragma once

#include "app/control/CardGate.h"
#include "app/control/FollowUpWindow.h"
#include "app/control/OperationQueue.h"
#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ControllerJobs.h"
#include "app/control/common/ControllerServices.h"
#include "app/control/common/ShownViews.h"
#include "app/control/common/SignatureStatusLine.h"
#include "app/control/document/ContentFiles.h"
#include "app/control/document/OpenDocument.h"
#include "app/control/gate/PortalCopyGate.h"
#include "app/control/incoming/IncomingDocuments.h"
#include "app/control/sending/Sending.h"
#include "app/followup/AcceptanceLedger.h"
#include "app/followup/FollowUpTeller.h"
#include "app/followup/RegistrationLedger.h"
#include "services/parser/DocumentCopy.h"
#include "services/values/KavroUser.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvcomm
{
class CommsManager;
}
namespace kvservice
{
class ServiceFactory;
class SignatureChecker;
struct DocumentVerdicts;
} // namespace kvservice
namespace signaturerows
{
class CheckedText;
}
namespace kvinterfaces
{
class IAuthenticationService;
class IDocumentParser;
class IExplorerSupportService;
class ISignerSupportService;
class IAvailableDocumentStore;
class DocumentCopy;
class Signatory;
} // namespace kvinterfaces

class EnvelopeView;
class TabsView;
class SignatureView;
class JournalView;
class KvDocView;
class SignatureListEntry;
class CheckCard;
class DocSender;
class IncomingChecker;
class UpdateChecker;
class FollowUpAsker;
class ShownSignatureCheck;
class DocumentProgress;
class AppController;

/**
    The one object between the user interface and the services: it owns the
    services, the worker, the timers and the open document, and reacts to
    the action messages that the application and the views post.

    Threads: the message thread, and the one worker of the pool (and, at
    start, the card's first self test, see testCardAhead). The open
    document guards its own state (OpenDocument). A worker job takes what
    it needs when it is queued and hands its results to the message thread
    by posting them; the views and the two lists are only touched there.
*/
class AppController : public juce::ActionListener,
                      public juce::ChangeListener,
                      public virtual ControllerJobs,
                      private Sending::Controller,
                      private ContentFiles::Controller,
                      private IncomingDocuments::Controller,
                      private CardGate::CardCheck
{
public:
    AppController();
    /** A controller over an existing factory (the services are taken from it): the start's, or a test's. */
    explicit AppController(std::shared_ptr<kvservice::ServiceFactory> factory);
    /** Tells the constructor that the services come later, through takeServices(). */
    struct ServicesLater
    {
    };
    /**
        A controller whose services are still being made: its views can be made, and nothing else may be asked
        of it until takeServices() gave it the services.
    */
    explicit AppController(ServicesLater);
    ~AppController() override;

    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    /**
        Handles the message, or holds it while an operation runs (a message being handled, with the dialogs
        and waits it opens): held messages follow, in their order, once that operation ended. A quit request
        held so first cancels the running operation.
    */
    void actionListenerCallback(const juce::String& message) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    /** A file dropped on the main window: held like a message while an operation runs. */
    void dropFile(const juce::String& path);
    /** Runs the step now, or, while an operation runs (a first start waiting for the card), after it, in turn. */
    void runInTurn(std::function<void()> step) override { operations.run(std::move(step), false); }
    /** True once the program is ending: nothing the user or a second start sends runs any more. */
    bool isQuitDecided() const { return operations.isQuitDecided(); }
    /** Calls back once no close that may still decide the quit runs or waits (OperationQueue). Message thread. */
    void whenNoClosePending(std::function<void()> then) { operations.whenNoClosePending(std::move(then)); }

    // Start-up and shutdown
    /**
        Starts the card's self test on a thread of its own while the window is built; the first identifyUser
        takes its result instead of testing the card again, and waits for it while the message loop runs. Call once, on
       the message thread, before the card is used for anything else: until identifyUser took the result, nothing else
       may use the card.
    */
    void testCardAhead();
    /** As testCardAhead, with a test started before the controller, over the card of its services. */
    void takeCardTestAhead(std::future<std::string> startedTest);
    /** The services of a controller made without them, taken from the factory; once, on the message thread. */
    void takeServices(std::shared_ptr<kvservice::ServiceFactory> factory);
    /**
        Tests the card (or takes the test made ahead, waiting for it while the message loop runs) and titles the
        window with the holder; without one, asks Retry or Exit.
    */
    void identifyUser();
    /** Shows the identified holder in the views' info lines; nothing while the holder is unknown. */
    void showHolderInViews();
    void stopBackgroundWork() override;
    /** Leaves the document shown for the incoming list (Exit, Restart, Abort); Exit and Restart ask first. */
    void leaveDocument(const juce::String& id) override;

    // Document files
    void loadDocumentFile(const juce::String& path) override;
    bool saveDocument();

    // Showing a document
    bool displayDocument();
    void prepareEnvelope();

    /** The content brought in from files and taken out: browse, import, new text, export. */
    ContentFiles contentFiles { document, views, *this };
    /** Empties the incoming and the signature lists (message thread). */
    void emptyLists() override;

    // Seal and send
    void sealAndSend();

    /** The registered name of the shown document ("<submission>.<copy>"); empty when it is not registered. */
    juce::String registeredNameOfShown() const;
    /** The accepted documents whose copy is not in the holder's folder yet. */
    const AcceptanceLedger& getAcceptances() const { return followUp.acceptances(); }
    /** The Incoming list and the fetch of the accepted documents. */
    IncomingDocuments& getIncoming() { return incoming; }

    /** What a job takes from the views and the controller when it is queued (message thread). */
    using JobInput = ::JobInput;
    /** A job: one of the controller's own (&AppController::updateProgress, ...) or a look of the follow-up's. */
    using Job = std::function<void(AppController& controller, const JobInput& input)>;
    /** Queues the job unless one of its kind is queued or running (message thread). */
    void queueJob(const juce::String& kind, Job job);
    void queueRoomJob(const juce::String& kind, std::function<void(const JobInput& input)> job) override;

    // Worker jobs (worker thread)
    void updateProgress(const JobInput& input);
    /**
        Runs step later on the message thread unless by then the controller is gone, the background work was
        stopped, or (with a generation) another document text was put in place.
    */
    void postFromJob(const JobInput& input, std::optional<unsigned> generation, std::function<void()> step) override;

    // Timers (message thread)
    void startCardCheck() override;
    void stopCardCheck() override;
    void startProgressTimer();
    void deleteProgressTimer();
    /** The incoming listing in a second; postponed (the last one did not reach the portal), a little later. */
    void startIncomingTimer(bool postponed = false) override;
    /** The card-presence tick. */
    void checkCardPresence();

    // Read by the views and the timers
    juce::String getDisplayName() const override { return displayName; }
    kvinterfaces::KavroUser getCardHolder() const override;
    /** saveDocument, with a failure of the services reported to the user; false when not saved. */
    bool saveDocumentReporting();
    /** With unsaved changes: saves when it can, else asks; false when the user keeps the open document. */
    bool mayReplaceDocument() override;

    /** The worker, the timers, the generations and the stops, as the rooms and the tests use them. */
    BackgroundWork& background() { return work; }

    /** Ends the message loop; tests replace it to see the request. */
    std::function<void()> quitRequest;
    /** Called once when the quit is decided, before the work stops: the application stops taking later starts. */
    std::function<void()> onQuitDecided;
    /** How long the alert that the card is gone stays on the screen before the program ends. */
    static constexpr int cardGoneQuitMilliseconds = 1500;

    /** The window and the views, each set by the view itself, and the rows and status line they show. */
    ShownViews views;

private:
    void dispatch(const juce::String& message);
    void dispatchClick(const juce::String& id);
    bool askBeforeDropping(const juce::String& goOnButton, bool leavingProgram);
    bool isHolderKnown() const;
    void acceptOrRefuse(bool accept);
    void openDocument();
    /** Signs the shown document on the card and keeps it; false (the failure shown) when signing failed. */
    bool signWithTheCard();
    void signFromDocumentView();
    void signOpenedDocument(const juce::String& id);
    void ignoreIncoming();
    void setupAfterLoading();
    bool envelopeComplete();
    void setSealButton();
    void showFailure(const juce::String& title, const juce::String& status);
    /** Decides the quit (see OperationQueue): the program ends at once, or once the running operation has. */
    void requestQuit();
    /** The program's last step: the window goes, the work stops, missing registrations are named. */
    void endProgram();
    JobInput captureJobInput();

public:
    /** The services the controller and its rooms call. */
    ControllerServices services;

private:
    juce::String displayName;
    kvinterfaces::KavroUser cardHolder;
    /** The self test testCardAhead started, until identifyUser takes it. */
    std::future<std::string> cardTestAhead;
    /** The worker, the timers, the generations and the stops: the quit's rule for the background work. */
    BackgroundWork work;

public:
    /** The open document: its text, copy, content, file and flags, which it guards itself. */
    OpenDocument document;

    /** The check of the shown document's signatures and seal, and what it keeps between checks. */
    std::unique_ptr<ShownSignatureCheck> signatureCheck;
    /** The shown registered document's progress at the portal, merged into it. */
    std::unique_ptr<DocumentProgress> progress;
    /** The card and fingerprint gate of the operations that need the holder in person. */
    CardGate cardGate { services, *this };

private:
    void showRegistered(const JobInput& input, unsigned generation, std::shared_ptr<kvinterfaces::DocumentCopy> copy,
                        const std::string& text) override;
    void followRegistered() override;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool>(true);

public:
    /** The window and the jobs as the follow-up sees them. */
    FollowUpWindow followUpWindow { *this };
    /**
        What became of what the holder stopped waiting for, told: the stopped requests and sends, and the record of
        accepted documents, kept in the folder the copies are fetched to.
    */
    FollowUpTeller followUp { followUpWindow,
                              juce::File::getCurrentWorkingDirectory().getChildFile(".tarnil-accepted") };
    /** The sealed document on its way to the portal, and what its file keeps of the answer. */
    Sending sending { services, document, work, views, followUp, *this };

private:
    /** The Incoming list and the fetch of the accepted documents. */
    IncomingDocuments incoming { services, document, work, views, followUp, followUpWindow, *this };
    /** COMMAND and QUERY messages that came before the holder was known. */
    juce::StringArray waitingMessages;
    /** The operation running, what waits for it, and the quit. */
    OperationQueue operations { [this]
                                {
                                    work.stopAtQuit();
                                    if (onQuitDecided)
                                        onQuitDecided();
                                },
                                [this] { endProgram(); } };
};
