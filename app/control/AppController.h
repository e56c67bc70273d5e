#pragma once

#include "services/values/KavroUser.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kvcomm
{
class CommsManager;
}
namespace kvservice
{
class ServiceFactory;
}
namespace kvinterfaces
{
class IAuthenticationService;
class IDocumentParser;
class IExplorerSupportService;
class ISignerSupportService;
class IAvailableDocumentStore;
class DocumentCopy;
} // namespace kvinterfaces

class EnvelopeView;
class TabsView;
class SignatureView;
class JournalView;
class KvDocView;
class IncomingDocumentEntry;
class SignatureListEntry;
class CheckCard;
class DocSender;
class IncomingChecker;
class UpdateChecker;
class AppController;

/** An operation that needs the holder in person; it fills the status text ("OK:..." or "ERROR: ..."). */
using CardGatedOperation = void (*)(AppController& controller, juce::String& status);

/** Runs the operation only once the card has matched the holder's finger; an empty status means it never ran. */
void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status);

/**
    The one object between the user interface and the services: it owns the
    services, the worker, the timers and the open document, and reacts to
    the action messages that the application and the views post.

    Threads: the message thread, and the one worker of the pool. The
    document text, the current copy and the flags are guarded by
    documentMutex; the two lists change only under the message-manager lock.
*/
class AppController : public juce::ActionListener, public juce::ChangeListener
{
public:
    AppController();
    /** For tests: a controller over an existing factory (the services are taken from it). */
    explicit AppController(std::shared_ptr<kvservice::ServiceFactory> factory);
    ~AppController() override;

    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    void actionListenerCallback(const juce::String& message) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Start-up and shutdown
    void identifyUser();
    void stopBackgroundWork();

    // Document files
    void loadDocumentFile(const juce::String& path);
    bool writeDocumentFile();
    bool saveDocument();

    // Showing a document
    bool displayDocument();
    void prepareEnvelope();

    // Import, export, new
    void browseForFile(const juce::String& title, const juce::String& patterns);
    void importContentFile(const juce::String& path);
    void editNewTextDocument();
    void exportContent();

    // Seal and send
    void sealAndSend();

    // Incoming documents
    void showIncomingDocuments();
    void resetIncomingList(const juce::String& uid);
    bool fetchRemoteDocument(const juce::String& uid);
    void fetchAndLoadDocument(const juce::String& uid);

    // Worker jobs (worker thread)
    void transmitDocument();
    void listIncomingDocuments();
    void updateProgress();
    void refreshSignatures(bool monitoring);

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
    juce::OwnedArray<IncomingDocumentEntry>* getIncomingList() { return &incomingDocuments; }
    juce::OwnedArray<SignatureListEntry>* getSignatureList() { return &signatureList; }
    std::string getDocumentText() const;
    void setDocumentText(const std::string& text);
    std::string getDecryptedContent() const;
    void setDecryptedContent(const std::string& content);
    void setCurrentCopy(std::shared_ptr<kvinterfaces::DocumentCopy> copy);
    /** The incoming document that accept and refuse answer (the Signatures view's selection when asked). */
    juce::String selectedIncomingUid;
    /** The document file while there is no Envelope view to hold it (tests, start-up). */
    juce::String detachedDocumentFile;
    /** The listing of an accept or refuse answer. */
    static std::string answerListing(const juce::String& uid);
    /** "n B", "n K" or "n M", rounded down. */
    static juce::String sizeText(std::size_t size);
    /** saveDocument, with a failure of the services reported to the user; false when not saved. */
    bool saveDocumentReporting();
    /** Writes bytes whole to path; a failure is told to the user (from any thread) and answers false. */
    bool writeFileReporting(const juce::String& path, const std::string& bytes);
    /**
        Writes a registration the portal returned to the sealed document's own file, whatever is shown by then;
        a failed write is told once and tried again until the file takes it. Any thread.
    */
    void keepRegistration(const juce::String& path, const std::string& registered, bool failureTold = false);
    /** With unsaved changes: saves when it can, else asks; false when the user keeps the open document. */
    bool mayReplaceDocument();
    juce::String getDocumentsFolder() const { return documentsFolder; }

    bool isUnsaved() const { return unsaved; }
    bool isInvited() const { return invited; }
    bool isLastSignatory() const { return lastSignatory; }
    bool isPreparing() const { return preparing; }
    bool isMonitoring() const { return monitoring; }
    bool hasCardCheck() const;
    bool hasProgressTimer() const;
    bool hasTransmissionTimer() const;
    bool hasIncomingTimer() const;
    juce::ThreadPool& getWorkerPool() { return workerPool; }

    /** Ends the message loop; tests replace it to see the request. */
    std::function<void()> quitRequest;

    // Set by the components themselves; the controller never creates or deletes them.
    juce::DocumentWindow* mainWindow = nullptr;
    EnvelopeView* envelopeView = nullptr;
    TabsView* tabsView = nullptr;
    SignatureView* signatureView = nullptr;
    JournalView* journalView = nullptr;
    KvDocView* docView = nullptr;

private:
    void construct();
    void dispatch(const juce::String& message);
    void dispatchClick(const juce::String& id);
    void leaveDocument(const juce::String& id);
    bool askBeforeDropping(const juce::String& goOnButton);
    bool isUnderPreparation() const;
    bool isHolderKnown() const;
    void acceptOrRefuse(bool accept);
    void openDocument();
    void signFromDocumentView();
    void signOpenedDocument(const juce::String& id);
    void ignoreIncoming();
    void setupAfterLoading();
    bool envelopeComplete();
    void setSealButton();
    void showFailure(const juce::String& title, const juce::String& status);
    void emptyLists();
    void requestQuit();
    void stopProgressFromJob();
    /** Runs step later on the message thread unless the controller is gone by then. */
    void onMessageThread(std::function<void()> step);
    static void answerIncoming(AppController& controller, juce::String& status, bool accept);
    static void sealWith(AppController& controller);

    std::shared_ptr<kvservice::ServiceFactory> serviceFactory;

public:
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvinterfaces::IDocumentParser> documentParser;
    std::shared_ptr<kvinterfaces::IExplorerSupportService> explorerService;
    std::shared_ptr<kvinterfaces::ISignerSupportService> signerService;
    std::shared_ptr<kvinterfaces::IAvailableDocumentStore> availableStore;

private:
    juce::String displayName;
    kvinterfaces::KavroUser cardHolder;
    juce::ThreadPool workerPool { 1 };

    mutable std::mutex documentMutex;
    std::string documentText;
    std::string decryptedContent;
    std::shared_ptr<kvinterfaces::DocumentCopy> currentCopy;
    /** Changes whenever another document text is put in place, so that late job results can be told apart. */
    std::atomic<unsigned> documentGeneration { 0 };
    std::shared_ptr<bool> aliveToken = std::make_shared<bool>(true);
    juce::String documentsFolder;
    /** COMMAND and QUERY messages that came before the holder was known. */
    juce::StringArray waitingMessages;

    std::atomic<bool> unsaved { false };
    std::atomic<bool> invited { false };
    std::atomic<bool> lastSignatory { false };
    std::atomic<bool> preparing { false };
    std::atomic<bool> monitoring { false };

    std::unique_ptr<DocSender> transmissionTimer;
    std::unique_ptr<IncomingChecker> incomingTimer;
    std::unique_ptr<UpdateChecker> progressTimer;
    std::unique_ptr<CheckCard> cardCheck;

    juce::OwnedArray<IncomingDocumentEntry> incomingDocuments;
    juce::OwnedArray<SignatureListEntry> signatureList;

    friend class AppControllerAccess;
};
