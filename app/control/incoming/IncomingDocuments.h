#pragma once

#include "app/control/common/ControllerJobs.h"
#include "app/control/common/NoticeWords.h"
#include "app/control/incoming/TrustRefusal.h"
#include "app/followup/AcceptanceLedger.h"
#include "app/followup/FollowUpTeller.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kvinterfaces
{
class DocumentCopy;
class KavroUser;
} // namespace kvinterfaces

class BackgroundWork;
class ControllerServices;
class IncomingDocumentEntry;
class OpenDocument;
struct ShownViews;

/**
    The documents addressed to the holder: the Incoming list (its listing in the background, the choice offered
    over it, the rows an answer takes off) and the fetch of the accepted documents' copies through the portal
    gate (the copy named, written and shown, a refusal told and kept as what it rests on, the row accepted on kept
    to hold the fetched document to), and beside the Incoming list the accepted documents whose copy is not in
    the holder's folder, each with why and a way to ask the portal again. The controller holds it; the lists
    change on the message thread only. Message thread, but where said (the jobs, and what any thread may call).
*/
class IncomingDocuments
{
public:
    /** What the room asks of the controller: the holder, the timer that lists, and the document's comings and goings.
     */
    class Controller : public virtual ControllerJobs
    {
    public:
        virtual kvinterfaces::KavroUser getCardHolder() const = 0;
        virtual juce::String getDisplayName() const = 0;
        /** The next listing in its period, or postponed after a listing that could not reach the portal. */
        virtual void startIncomingTimer(bool postponed = false) = 0;
        virtual void stopBackgroundWork() = 0;
        /** Leaves the document shown for the incoming list (Abort: without asking). */
        virtual void leaveDocument(const juce::String& id) = 0;
        virtual void loadDocumentFile(const juce::String& path) = 0;
        /** Runs step once no file operation is under way. */
        virtual void runInTurn(std::function<void()> step) = 0;
    };

    IncomingDocuments(ControllerServices& services, OpenDocument& document, BackgroundWork& work, ShownViews& views,
                      FollowUpTeller& followUp, FollowUpTeller::Window& followUpWindow, Controller& controller);
    ~IncomingDocuments();

    IncomingDocuments(const IncomingDocuments&) = delete;
    IncomingDocuments& operator=(const IncomingDocuments&) = delete;

    /** The rows the Incoming list shows (message thread). */
    juce::OwnedArray<IncomingDocumentEntry>* entries() { return &rows; }
    /** The incoming document that accept and refuse answer (the Signatures view's selection when asked). */
    juce::String selectedUid;

    /** Shows the Incoming list, lists anew in the background and asks what the holder's stops became. */
    void show();
    /** A document takes the window: the list is left, and a listing that ends later is not shown over it. */
    void leave();
    /** Accept, Refuse and Ignore offered for the listed documents. */
    void offerChoice();
    /** Accept, Refuse and Ignore held back while an answer goes to the portal. */
    void holdChoice();
    /** After an answer went through: the document leaves the list, and the status line counts what is left. */
    void takeOff(const juce::String& uid);
    /** After an answer that did not go through: the choice is offered again and the listing resumes. */
    void resumeChoice();
    /** Whether the portal holds the document among the accepted ones; false when that cannot be learnt. */
    bool portalHoldsAcceptance(const juce::String& uid);

    /** The listing job (worker): the portal's incoming documents, each checked as the copy its name says. */
    void list(const kvinterfaces::KavroUser& holder, unsigned workGeneration);

    /** The portal's copy of an accepted document, let in by the portal gate, with its summary. */
    struct FetchedCopy
    {
        std::string bytes;
        std::shared_ptr<kvinterfaces::DocumentCopy> copy;
    };
    /**
        Fetches the accepted document's copy and puts it to the gate; throws when it fails or is refused (then
        with why in refusal, when given, and in trust what a refusal on trust found and rests on). With
        holderAsked, the holder asked for it (see ControllerServices::copyGate). Any thread.
    */
    FetchedCopy fetchAdmittedCopy(const kvinterfaces::KavroUser& holder, const juce::String& uid,
                                  juce::String* refusal = nullptr, std::optional<trustrefusal::Found>* trust = nullptr,
                                  bool holderAsked = false) const;
    /**
        Fetches the incoming document to a file of its own; false, told in an alert, when that failed. A copy
        the portal gate refused leaves why in refusal, when given, and is kept in the record as what it rests on.
    */
    bool fetch(const juce::String& uid, juce::String* refusal = nullptr, bool holderAsked = false);
    /**
        Fetches the accepted document and shows it. When no copy came, the Envelope offers to fetch it again;
        a refused copy came over a sound connection: the Incoming list names it, with what can help.
    */
    void fetchAndLoad(const juce::String& uid, bool holderAsked = false);
    /** The holder asks the portal again for the copy of an accepted document the record holds. */
    void askAgain(const juce::String& uid);
    /** The fetch job (worker): the copies of the accepted documents that are not in the holder's folder yet. */
    void fetchAccepted(const kvinterfaces::KavroUser& holder, unsigned documentGeneration, unsigned workGeneration);

    /** Keeps the listed row the holder accepts on, to hold the fetched document to it. */
    void rememberAcceptedRow(const juce::String& uid);
    /** The words of the row the holder accepted uid on, for the record; none when not kept. */
    std::optional<AcceptanceLedger::Words> acceptedWords(const juce::String& uid) const;
    /** After the fetch: warns where the sealed order or the seal's signer differs from the row accepted on. */
    void warnOfAcceptedRow(const juce::String& uid);

private:
    /** Writes the copy fetched in the background and shows it when the holder has nothing else open. */
    void keepAcceptedCopy(const juce::String& uid, const FetchedCopy& fetched, unsigned generation);
    /** Writes the fetched copy to a file of its own in the holder's folder; the file, or none (told). */
    juce::File writeFetchedCopy(const juce::String& uid, const FetchedCopy& fetched);
    /** The fetched copy, written to file, becomes the document in memory and the Envelope's file. */
    void showFetchedFile(const FetchedCopy& fetched, const juce::File& file);
    /** Loads the fetched file as the document shown, read-only. */
    void loadFetchedDocument();
    /** The Envelope's "failed to fetch, not lost" state, whose Retry fetches the accepted document again. */
    void offerFetchRetry(const juce::String& uid);
    /** After a refused copy: the Incoming list, which names it, unless the holder's unsaved work is in front. */
    void backToIncoming();
    /** Beside the Incoming list, while it is shown: the accepted documents whose copy is not in the folder. */
    void showUnfetched();
    /**
        Whether the accepted document stays out of the fetch: its copy was refused on a key question and what
        that rested on has not changed since (the directory is read for it only when the session holds no read
        yet). A hold that changed is lifted. Any thread.
    */
    bool keptOutOnTrust(const std::u16string& holder, const juce::String& uid);
    /** After a listing that did not reach the portal: listed again a little later while the list is in sight. */
    void listAgainLater();

    /** A copy the gate refused, as kept in the record. */
    struct Refused
    {
        juce::String uid;
        /** The refusal's line. */
        juce::String line;
        /** What a refusal on trust found. */
        std::optional<trustrefusal::Found> trust;
        /** Held back until the portal's directory changes; else counted as refused at this start. */
        bool held = false;
        int starts = 0;
    };
    /**
        Keeps what the refusal rests on: a key question is held back until the portal's directory changes; a
        copy refused otherwise (damaged, forged, without a banner to ask about) is counted for this start, and
        asked for again at later starts. Any thread.
    */
    Refused keepRefusal(const std::u16string& holder, const juce::String& uid, const juce::String& line,
                        std::optional<trustrefusal::Found> trust);
    /** Tells a refused copy in an alert of its own, which names the document and says what comes next. */
    void tellRefusal(const Refused& refused);
    /** The document as the holder knows it: the lines' name, the row accepted on, else the record's words. */
    juce::String knownName(const juce::String& uid);
    /** The row of Accept, Refuse and Ignore, each offered or not. */
    void setChoice(bool offered);
    /** Runs step on the message thread, unless the work was stopped or the document left meanwhile. */
    void post(unsigned workGeneration, std::optional<unsigned> documentGeneration, std::function<void()> step);
    /** As post, the step then waiting for its turn among the holder's operations. */
    void postInTurn(unsigned workGeneration, std::optional<unsigned> documentGeneration, std::function<void()> step);

    ControllerServices& services;
    OpenDocument& document;
    BackgroundWork& work;
    ShownViews& views;
    FollowUpTeller& followUp;
    FollowUpTeller::Window& followUpWindow;
    Controller& controller;
    juce::OwnedArray<IncomingDocumentEntry> rows;
    /**
        The third tab is the Incoming list: from showing it until a document takes the window. A listing that ends
        after that is not shown over the document (message thread).
    */
    bool viewShown = false;
    /** The listed row each accept of this session was given on (by upper-case uid): the fetch is held to it. */
    std::map<juce::String, noticewords::AcceptedWords> acceptedRows;
};
