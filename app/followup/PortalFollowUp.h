#pragma once

#include "app/followup/AcceptanceLedger.h"
#include "app/followup/PortalOutcome.h"
#include "app/followup/RegistrationLedger.h"
#include "app/followup/UnfetchedCopies.h"

#include <juce_core/juce_core.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvinterfaces
{
class IDocumentStore;
class IDocumentParser;
class IExplorerSupportService;
class KavroUser;
class DocumentCopy;
} // namespace kvinterfaces

/**
    What became of what the holder stopped waiting for. A Cancel, an Abort or
    the quit ends only the waiting: the portal may have the request and carry
    it out all the same, or carry it out a little later. The follow-up keeps
    those requests (accept, refuse, signature), the sealed documents whose
    sending was stopped, and the record of accepted documents whose copy is
    not in the holder's folder yet; each look asks the portal about them and
    says what to tell.

    A request the portal has not carried out is "not yet" until it was found
    so at notCarriedOutLooks looks and notCarriedOutAfter has passed since the
    stop; only then is it "not carried out", and left. An accepted document
    leaves the record when its copy is written, or when looks on
    absentRoundsToSettle rounds found neither store listing it. A stopped send
    whose whole body left is asked about by sending the same sealed text
    again: the portal gives the same registration back for the same seal
    (nothing new is registered); one whose body did not leave whole was never
    sent. The portal's routes name no registration by its seal but this one,
    so each look carries the whole document: re-sends go one at a time, after
    the pauses of resendPauses, then at refreshes only, and at most maxResends
    times; past that the send waits, in its record, for its file to be loaded
    again.

    Only the portal's own refusal (a 4xx status) settles a request or a send
    as not carried out; a 5xx, a gateway status, a reset or a time-out says
    nothing of what the portal holds, and it is asked again.

    The record and the stopped items: any thread (guarded). Looks: the worker,
    one at a time; they make portal requests and touch no view.
*/
class PortalFollowUp
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /** "Not carried out" is said only after this many looks found it so ... */
    static constexpr int notCarriedOutLooks = 4;
    /** ... and this long after the holder stopped waiting. */
    static constexpr std::chrono::minutes notCarriedOutAfter { 3 };
    /** Rounds of looks on which neither store lists an accepted document before it leaves the record. */
    static constexpr int absentRoundsToSettle = 2;
    /** Timed re-sends of a stopped send: the pause before each, from the stop or the previous one's end. */
    static constexpr std::array<std::chrono::seconds, 4> resendPauses {
        std::chrono::seconds(3), std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)
    };
    /**
        Re-sends of one stopped send in all, timed or at refreshes, whose whole body left: each carries the whole
        sealed document. One that found no portal carried nothing, and is asked again at refreshes.
    */
    static constexpr int maxResends = 6;

    /** A stopped signature: the cell it was to fill, and the text it was made from. */
    struct StoppedSignature
    {
        std::u16string cell;
        std::shared_ptr<const std::string> signedText;
    };

    /** The holder's document with the portal's rows merged through the gate, and the real check's verdicts. */
    struct SignatureMerge
    {
        /** Null when the portal gave no rows. */
        std::shared_ptr<kvinterfaces::DocumentCopy> copy;
        /** None when the gate refused the portal's rows, or they were not checked. */
        std::optional<kvservice::DocumentVerdicts> verdicts;
    };

    /** The portal as the follow-up asks it. */
    struct Portal
    {
        std::shared_ptr<kvinterfaces::IDocumentStore> incoming;
        std::shared_ptr<kvinterfaces::IDocumentStore> available;
        std::shared_ptr<kvinterfaces::IDocumentParser> parser;
        std::shared_ptr<kvinterfaces::IExplorerSupportService> explorer;
        /**
            Merges the portal's rows for document uid into signedText and checks the merge for the holder, as a
            refresh would; null: a stopped signature's outcome stays unknown.
        */
        std::function<SignatureMerge(const kvinterfaces::KavroUser& holder, const std::string& signedText,
                                     const juce::String& uid)>
            mergeSignature;
        /**
            Sends the sealed text again and answers what its file is to keep of the registration (the registration
            may take the portal's copy in: see sentregistration); null: the explorer's transmission, as it answers.
        */
        std::function<std::string(const kvinterfaces::KavroUser& holder, const std::string& sealed)> send;
    };

    enum class Stage
    {
        carriedOut,
        /** Not carried out when asked, and asked again. */
        notYet,
        /** Not carried out within the bound: left. */
        notCarriedOut,
        /** The portal could not be asked, or did not tell: asked again. */
        unknown
    };

    /** What one look found about one stopped request. */
    struct RequestFinding
    {
        portaloutcome::Request request;
        juce::String uid;
        Stage stage;
        /** The status line's words after the time stamp. */
        juce::String line;
    };

    /** What one look found about one stopped send. */
    struct SendFinding
    {
        juce::String path;
        Stage stage;
        /** The registered document the portal returned (carried out only). */
        std::string registered;
        /** Its registered name (carried out only). */
        juce::String name;
        juce::String line;
    };

    /** What an Abort or another stop of a sending tells at once. */
    enum class StoppedSend
    {
        /** Nothing was on its way. */
        none,
        /** The whole document had left: the portal is asked what became of it. */
        asked,
        /** The document never left whole: nothing was sent. */
        notSent
    };

    /** The record of accepted documents kept in acceptanceFile; clock null: the steady clock. */
    explicit PortalFollowUp(juce::File acceptanceFile, Clock clock = {});

    PortalFollowUp(const PortalFollowUp&) = delete;
    PortalFollowUp& operator=(const PortalFollowUp&) = delete;

    /** The accepted documents whose copy is not in the holder's folder yet. */
    AcceptanceLedger& acceptances() { return acceptanceLedger; }
    const AcceptanceLedger& acceptances() const { return acceptanceLedger; }
    /** The same documents as the holder sees them, with what this start learnt of their fetch. */
    UnfetchedCopies& unfetched() { return unfetchedCopies; }
    const UnfetchedCopies& unfetched() const { return unfetchedCopies; }
    /** The sealed documents whose file does not hold their registration yet. */
    RegistrationLedger& sends() { return registrationLedger; }

    /**
        The holder stopped waiting for the request about document uid (an empty uid is not kept); a signature
        comes with what it was made from.
    */
    void requestStopped(portaloutcome::Request request, const juce::String& uid, StoppedSignature signature = {});
    /** The sending of the sealed file at path was stopped, or failed and is left: what to tell now. */
    StoppedSend sendStopped(const juce::String& path);

    /** A stopped request whose outcome is not told yet. */
    struct UnsettledRequest
    {
        portaloutcome::Request request;
        juce::String uid;
    };
    /** The stopped requests whose outcome is not told yet, the latest stopped last. */
    std::vector<UnsettledRequest> unsettledRequests() const;

    /** Requests or sends are left to ask about. */
    bool hasStopped() const;
    /** Some of them are still within their bound: worth asking on a timer, not only at a refresh. */
    bool asksOnItsOwn() const;
    /** An accept or a refuse is left to ask about, whose outcome the incoming listing shows too. */
    bool asksAboutAnswers() const;

    /**
        One look at every stopped request; mustStop ends it early. The final findings (carried out, not carried
        out) stay until told: the caller passes each to told() once shown.
    */
    std::vector<RequestFinding> lookAtRequests(const Portal& portal, const kvinterfaces::KavroUser& holder,
                                               const std::function<bool()>& mustStop);
    /** What a look found final about the stopped request, before it is told; none while it is still open. */
    std::optional<RequestFinding> settledFinding(portaloutcome::Request request, const juce::String& uid) const;
    /** The finding was told: a final one leaves. */
    void told(const RequestFinding& finding);

    /**
        One look at the stopped sends whose re-send is due (atRefresh: a refresh, a start or a Cancel, which may
        ask past the timed pauses): the same sealed text goes again. A registration comes back as carried out, and
        the send leaves (the caller writes it to the file); the portal's refusal as not carried out; anything else
        as unknown, and it stays. A send not due gives no finding.
    */
    std::vector<SendFinding> lookAtSends(const Portal& portal, const kvinterfaces::KavroUser& holder,
                                         const std::function<bool()>& mustStop, bool atRefresh = false);

    /** A new round of looks begins (a refresh, a start, a Cancel): accepted documents are counted once per round. */
    void newRound();
    /**
        The holder's accepted documents whose copy the available store holds, to be fetched now; each of the others
        that neither store lists is counted for this round, and leaves the record at the round that makes it
        absentRoundsToSettle.
    */
    std::vector<juce::String> acceptedToFetch(const Portal& portal, const std::u16string& holderId,
                                              const std::function<bool()>& mustStop);

private:
    struct StoppedRequest
    {
        portaloutcome::Request request;
        juce::String uid;
        std::chrono::steady_clock::time_point stoppedAt;
        int notCarriedOutLooks = 0;
        StoppedSignature signature;
        /** Stays while the finding waits to be told. */
        std::optional<Stage> settled;
    };
    struct StoppedSendEntry
    {
        juce::String path;
        std::shared_ptr<const std::string> sealed;
        /** As the ledger names it; empty when it was sent without a name. */
        juce::String name;
        std::chrono::steady_clock::time_point stoppedAt;
        /** Looks that sent it again, and of them those whose whole body left (the ones maxResends counts). */
        int attempts = 0;
        int resends = 0;
        /** When the latest re-send ended, or the stop. */
        std::chrono::steady_clock::time_point lastAskedAt;
        bool inFlight = false;
    };
    struct Absence
    {
        int rounds = 0;
        unsigned lastRound = 0;
    };

    std::chrono::steady_clock::time_point now() const;
    bool withinBound(std::chrono::steady_clock::time_point stoppedAt, int looks) const;
    Stage stageOf(StoppedRequest& stopped, portaloutcome::Outcome outcome) const;
    bool resendDue(const StoppedSendEntry& stopped, bool atRefresh) const;
    /** The stopped send as its lines name it: as the ledger named it, else read from its sealed text (worker). */
    static juce::String nameOf(const Portal& portal, const StoppedSendEntry& stopped);

    const Clock clock;
    AcceptanceLedger acceptanceLedger;
    UnfetchedCopies unfetchedCopies { acceptanceLedger };
    RegistrationLedger registrationLedger;
    mutable std::mutex mutex;
    std::vector<StoppedRequest> requests;
    std::vector<StoppedSendEntry> stoppedSends;
    std::map<juce::String, Absence> absences;
    unsigned round = 1;
};
