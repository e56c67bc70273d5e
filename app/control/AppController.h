#pragma once

#include "app/control/BackgroundWork.h"
#include "app/control/FollowUpWindow.h"
#include "app/control/IncomingDocuments.h"
#include "app/control/KeptSender.h"
#include "app/control/KeptVerdicts.h"
#include "app/control/NoticeWords.h"
#include "app/control/OperationQueue.h"
#include "app/control/PortalCopyGate.h"
#include "app/control/SignatureStatusLine.h"
#include "app/control/TrustRefusal.h"
#include "app/followup/AcceptanceLedger.h"
#include "app/followup/FollowUpTeller.h"
#include "app/followup/PortalOutcome.h"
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
class SignatureRechecker;
class FollowUpAsker;
class AppController;

/** An operation that needs the holder in person; it fills the status text ("OK:..." or "ERROR: ..."). */
using CardGatedOperation = void (*)(AppController& controller, juce::String& status);

/**
    Runs the operation only once the card has matched the holder's finger; an empty status means it never ran.
    While one gated operation runs (its dialogs run nested loops), a second one is refused.
*/
void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status);

/**
    The one object between the user interface and the services: it owns the
    services, the worker, the timers and the open document, and reacts to
    the action messages that the application and the views post.

    Threads: the message thread, and the one worker of the pool (and, at
    start, the card's first self test, see testCardAhead). The
    document text, the current copy and the flags are guarded by
    documentMutex. A worker job takes what it needs when it is queued and
    hands its results to the message thread by posting them; the views and
    the two lists are only touched there.
*/
class AppController : public juce::ActionListener, public juce::ChangeListener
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
    void runInTurn(std::function<void()> step) { operations.run(std::move(step), false); }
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
    void stopBackgroundWork();

    // Document files
    void loadDocumentFile(const juce::String& path);
    bool writeDocumentFile();
    bool saveDocument();

    // Showing a document
    bool displayDocument();
    /** The copy whose reference, subject and participants the Envelope shows: under a seal, the order's words. */
    std::shared_ptr<kvinterfaces::DocumentCopy>
    sealedOrdersWords(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy);
    void prepareEnvelope();

    // Import, export, new
    void browseForFile(const juce::String& title, const juce::String& patterns);
    void importContentFile(const juce::String& path);
    void editNewTextDocument();
    void exportContent();

    // Seal and send
    void sealAndSend();
    /** "av_re-Send": sends the shown sealed document again after a failed transmission. */
    void resendDocument();

    /** The registered name of the shown document ("<submission>.<copy>"); empty when it is not registered. */
    juce::String registeredNameOfShown() const;
    /** The accepted documents whose copy is not in the holder's folder yet. */
    const AcceptanceLedger& getAcceptances() const { return followUp.acceptances(); }
    /** The Incoming list and the fetch of the accepted documents. */
    IncomingDocuments& getIncoming() { return incoming; }

    /** What a job takes from the views and the controller when it is queued (message thread). */
    struct JobInput
    {
        juce::String documentFile;
        /** Shared, never copied: a job queued every few seconds must not copy a large document. */
        std::shared_ptr<const std::string> documentText;
        kvinterfaces::KavroUser holder;
        unsigned documentGeneration = 0;
        unsigned workGeneration = 0;
    };
    /** A job: one of the controller's own (&AppController::transmitDocument, ...) or a look of the follow-up's. */
    using Job = std::function<void(AppController& controller, const JobInput& input)>;
    /** Queues the job unless one of its kind is queued or running (message thread). */
    void queueJob(const juce::String& kind, Job job);

    // Worker jobs (worker thread)
    void transmitDocument(const JobInput& input);
    void updateProgress(const JobInput& input);
    void refreshSignatures(const JobInput& input, bool monitoring);
    /** Checks the shown document's signatures and seal; the rows and the warning line show what it found. */
    void checkShownSignatures(const JobInput& input);
    /** Checks again the unchecked signatures of the shown document, once the portal may be asked again. */
    void recheckSignatures(const JobInput& input);
    /** As recheckSignatures, at once: the holder pressed Refresh. */
    void recheckAskedByHolder(const JobInput& input);

    /**
        The check the gate for copies from the portal puts what a copy adds to: the Signatures tab's own check
        of the whole document (PortalCopyGate decides on its verdicts). With kept, the check's verdicts stay
        there, with the text they are of.
    */
    PortalCopyGate::SignatureCheck portalSignatureCheck(const kvinterfaces::KavroUser& holder,
                                                        std::shared_ptr<signaturerows::CheckedText> kept = {}) const;
    /** The gate for copies from the portal, for this holder; with kept, see portalSignatureCheck. */
    PortalCopyGate portalCopyGate(const kvinterfaces::KavroUser& holder,
                                  std::shared_ptr<signaturerows::CheckedText> kept = {}) const;
    /** The status line that names the portal's copy as refused and says why. */
    static juce::String portalCopyRefusal(const PortalCopyGate::Verdict& verdict);

    // Card-gated operations
    static void openEnvelopeOperation(AppController& controller, juce::String& status);
    static void signOperation(AppController& controller, juce::String& status);
    static void acceptOperation(AppController& controller, juce::String& status);
    static void refuseOperation(AppController& controller, juce::String& status);
    static void sealOperation(AppController& controller, juce::String& status);
    static void signAndSealOperation(AppController& controller, juce::String& status);

    // Timers (message thread)
    void startCardCheck();
    void stopCardCheck();
    void startProgressTimer();
    void deleteProgressTimer();
    void startTransmissionTimer();
    /** The sealed document at path is not on its way: the holder may send it again or abort. */
    void offerResend(const juce::String& path);
    void startIncomingTimer();
    /** The card-presence tick. */
    void checkCardPresence();

    // Read by the views and the timers
    std::shared_ptr<kvcomm::CommsManager> getCommsManager() const { return commsManager; }
    std::shared_ptr<kvservice::ServiceFactory> getServiceFactory() const { return serviceFactory; }
    /** The summary of the open document for the holder (may be null). */
    std::shared_ptr<kvinterfaces::DocumentCopy> getCurrentCopy() const;
    juce::String getDisplayName() const { return displayName; }
    kvinterfaces::KavroUser getCardHolder() const;
    juce::OwnedArray<SignatureListEntry>* getSignatureList() { return &signatureList; }
    /** What the Signatures tab's status line shows (message thread). */
    SignatureStatusLine& getSignatureStatus() { return signatureStatus; }
    std::string getDocumentText() const;
    void setDocumentText(const std::string& text);
    std::string getDecryptedContent() const;
    void setDecryptedContent(const std::string& content);
    void setCurrentCopy(std::shared_ptr<kvinterfaces::DocumentCopy> copy);
    /** The document file while there is no Envelope view to hold it (tests, start-up). */
    juce::String detachedDocumentFile;
    /** The listing of an accept or refuse answer. */
    static std::string answerListing(const juce::String& uid);
    /** The signature list's entry of a signatory who signed the document of that id. */
    static std::unique_ptr<SignatureListEntry> signatureEntry(const kvinterfaces::Signatory& signatory,
                                                              const std::string& documentId);
    /** "n B", "n K" or "n M", rounded down. */
    static juce::String sizeText(std::size_t size);
    /** saveDocument, with a failure of the services reported to the user; false when not saved. */
    bool saveDocumentReporting();
    /** Writes bytes whole to path; a failure is told to the user (from any thread) and answers false. */
    bool writeFileReporting(const juce::String& path, const std::string& bytes);
    /** Runs a write of the file at path; what it throws is told to the user (from any thread) and answers false. */
    bool writeFileReporting(const juce::String& path, const std::function<void()>& write);
    /** With unsaved changes: saves when it can, else asks; false when the user keeps the open document. */
    bool mayReplaceDocument();

    bool isUnsaved() const { return unsaved; }
    bool isInvited() const { return invited; }
    bool isPreparing() const { return preparing; }
    bool isMonitoring() const { return monitoring; }
    bool hasCardCheck() const;
    bool hasProgressTimer() const;
    bool hasTransmissionTimer() const;
    bool hasIncomingTimer() const;
    /** The shown document has unchecked signatures, checked again at every refresh that may ask the portal. */
    bool hasRecheckTimer() const;
    juce::ThreadPool& getWorkerPool() { return work.pool(); }
    /** The background work's ticks since the quit's stop (see BackgroundWork). */
    int ticksAfterQuit() const { return work.ticksAfterQuit(); }

    /** Ends the message loop; tests replace it to see the request. */
    std::function<void()> quitRequest;
    /** Called once when the quit is decided, before the work stops: the application stops taking later starts. */
    std::function<void()> onQuitDecided;
    /** How long the alert that the card is gone stays on the screen before the program ends. */
    static constexpr int cardGoneQuitMilliseconds = 1500;

    // Set by the components themselves; the controller never creates or deletes them, and forgets each as it goes.
    juce::Component::SafePointer<juce::DocumentWindow> mainWindow;
    juce::Component::SafePointer<EnvelopeView> envelopeView;
    juce::Component::SafePointer<TabsView> tabsView;
    juce::Component::SafePointer<SignatureView> signatureView;
    juce::Component::SafePointer<JournalView> journalView;
    juce::Component::SafePointer<KvDocView> docView;

    /** What a check of a document tells the Envelope: a warning, and the sender once the seal checked valid. */
    struct EnvelopeVerdict
    {
        /** About the seal or the sender; empty when none is due. */
        juce::String warning;
        /** The seal checked valid: the sender's row shows its signer (see EnvelopeView::showSender). */
        bool sealValid = false;
        juce::String senderBanner;
        juce::String senderName;
        juce::String senderSecondLine;
        /** Whom the Envelope and the Journal show as having signed (signaturerows::checkedSigners). */
        kvinterfaces::DocumentCopy::SignatoryList signers;
    };

private:
    void dispatch(const juce::String& message);
    void dispatchClick(const juce::String& id);
    void leaveDocument(const juce::String& id);
    bool askBeforeDropping(const juce::String& goOnButton, bool leavingProgram);
    bool isUnderPreparation() const;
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
    void emptyLists();
    /** Queues the check of the shown document's signatures and seal (message thread). */
    void queueSignatureCheck();
    /**
        The verdicts on text, of that document generation: the kept ones while they hold (unchecked ones are
        asked about again once the portal may be asked, or at once when the holder asked), else a new check,
        kept. Throws what the check throws. Any thread.
    */
    kvservice::DocumentVerdicts verdictsOn(unsigned generation, const std::string& text,
                                           const kvinterfaces::KavroUser& holder, bool holderAsked);
    /**
        Shows on the rows of the signatories of copy what verdicts found, or, without verdicts, that they
        are unchecked because of failure; answers the Envelope's warning about the seal (empty when none
        is due) and the sender as the seal and the text of that generation name it. Any thread; the rows
        must not be shown yet.
    */
    EnvelopeVerdict applyToRows(const std::vector<SignatureListEntry*>& rows, const kvinterfaces::DocumentCopy& copy,
                                unsigned generation, const std::string& text,
                                const std::optional<kvservice::DocumentVerdicts>& verdicts,
                                const juce::String& failure);
    /** The check of the shown rows: the display's, a refresh's or the holder's (worker thread). */
    void checkShownRows(const JobInput& input, bool holderAsked);
    /**
        After a check was shown (message thread): the sender the seal names shown, the Envelope's warning about
        the seal set, or taken back when the check found nothing to say, and the rows left unchecked followed
        until they are checked.
    */
    void showCheckOutcome(const EnvelopeVerdict& envelope, bool unchecked);
    /** Decides the quit (see OperationQueue): the program ends at once, or once the running operation has. */
    void requestQuit();
    /** The program's last step: the window goes, the work stops, missing registrations are named. */
    void endProgram();
    JobInput captureJobInput();
    /**
        Runs step later on the message thread unless by then the controller is gone, the background work was
        stopped, or (with a generation) another document text was put in place.
    */
    void postFromJob(const JobInput& input, std::optional<unsigned> generation, std::function<void()> step);
    /** Puts the job's result in place when the document is still the one of that generation; it then moves on. */
    bool replaceDocumentIfCurrent(unsigned& generation, std::shared_ptr<const std::string> text,
                                  std::shared_ptr<kvinterfaces::DocumentCopy> copy);
    /** The current copy when it was made from the text of that generation; else null. */
    std::shared_ptr<kvinterfaces::DocumentCopy> currentCopyOf(unsigned generation) const;
    static void answerIncoming(AppController& controller, juce::String& status, bool accept);
    static void sealWith(AppController& controller);
    /** Signs the document text behind the portal call window (a registered document is signed at the portal). */
    static std::string signBehindWindow(AppController& controller, const std::string& content, bool& changed);

    std::shared_ptr<kvservice::ServiceFactory> serviceFactory;

public:
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvinterfaces::IDocumentParser> documentParser;
    std::shared_ptr<kvinterfaces::IExplorerSupportService> explorerService;
    std::shared_ptr<kvinterfaces::ISignerSupportService> signerService;
    std::shared_ptr<kvinterfaces::IAvailableDocumentStore> availableStore;
    /** Who made the signatures and seals shown; keeps the portal's directory for the session. */
    std::shared_ptr<kvservice::SignatureChecker> signatureChecker;

private:
    juce::String displayName;
    kvinterfaces::KavroUser cardHolder;
    /** The self test testCardAhead started, until identifyUser takes it. */
    std::future<std::string> cardTestAhead;
    /** The worker, the timers, the generations and the stops: the quit's rule for the background work. */
    BackgroundWork work;

    mutable std::mutex documentMutex;
    std::shared_ptr<const std::string> documentText = std::make_shared<const std::string>();
    std::string decryptedContent;
    std::shared_ptr<kvinterfaces::DocumentCopy> currentCopy;
    /** The generation of the text the current copy was made from. */
    unsigned copyGeneration = 0;
    /** The verdicts on the shown document, while they hold. */
    KeptVerdicts keptVerdicts;
    /** Whom the shown document's text names as its sender. */
    KeptSender keptSender;
    /** The Envelope's warning about the seal that the last check set (message thread). */
    juce::String shownSealWarning;
    /** A card-gated operation runs (message thread). */
    bool cardGateBusy = false;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool>(true);
    juce::String documentsFolder;
    /** The window and the jobs as the follow-up sees them. */
    FollowUpWindow followUpWindow { *this };
    /**
        What became of what the holder stopped waiting for, told: the stopped requests and sends, and the record of
        accepted documents, kept in the folder the copies are fetched to.
    */
    FollowUpTeller followUp { followUpWindow,
                              juce::File::getCurrentWorkingDirectory().getChildFile(".tarnil-accepted") };
    /** The Incoming list and the fetch of the accepted documents. */
    IncomingDocuments incoming { *this };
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

    std::atomic<bool> unsaved { false };
    std::atomic<bool> invited { false };
    std::atomic<bool> lastSignatory { false };
    std::atomic<bool> preparing { false };
    std::atomic<bool> monitoring { false };

    juce::OwnedArray<SignatureListEntry> signatureList;
    SignatureStatusLine signatureStatus;
    /** The Document tab's line tells an outcome (tellOutcome) until the holder acts. */
    bool documentLineTellsOutcome = false;

    friend class AppControllerAccess;
    friend class FollowUpAsker;
    friend class FollowUpWindow;
    friend class IncomingDocuments;
    friend void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status);
};
