/*
 * Keeps the requests and sealed-document sends the holder stopped waiting for, and later asks the
 * portal what became of them. requestStopped and sendStopped record entries under one mutex.
 * lookAtRequests and lookAtSends copy out what is due, query the portal without the lock, then
 * lock again to update or drop the entry they asked about, since it may have been told or removed
 * meanwhile. A request becomes "not carried out" only after enough negative looks and enough time
 * since the stop. A send is re-sent with the same seal at paced intervals, up to a limit.
 * acceptedToFetch compares the acceptance ledger with the portal's stores and settles an
 * acceptance only after it has been absent for several rounds.
 */
#include "app/followup/PortalFollowUp.h"

#include "app/followup/SendOutcome.h"
#include "app/text/WideText.h"
#include "model/base/keException.h"
#include "services/comms/RequestFailure.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IDocumentStore.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/parser/DocumentCopy.h"
#include "services/values/KavroUser.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace
{
bool followUpMustStop(const std::function<bool()>& mustStop)
{
    // An empty function means the caller never stops the look.
    return mustStop && mustStop();
}

// notYet has its own line. unknown, like any stage not matched above, falls through to the unknown
// outcome's status line.
juce::String followUpRequestLine(portaloutcome::Request request, PortalFollowUp::Stage stage, const juce::String& uid)
{
    using Stage = PortalFollowUp::Stage;
    switch (stage)
    {
    case Stage::carriedOut:
        return portaloutcome::statusLine(request, portaloutcome::Outcome::carriedOut, uid);
    case Stage::notYet:
        return portaloutcome::notYetLine(request, uid);
    case Stage::notCarriedOut:
        return portaloutcome::statusLine(request, portaloutcome::Outcome::notCarriedOut, uid);
    case Stage::unknown:
        break;
    }
    return portaloutcome::statusLine(request, portaloutcome::Outcome::unknown, uid);
}

// Final stages give the registered or refused line. Otherwise, once re-sends are spent, the line
// says the document is no longer asked about; while timed pauses remain it is unknown; after them
// it is asked at refreshes.
juce::String followUpSendLine(const PortalFollowUp::SendFinding& finding, const juce::String& documentName,
                              bool timedLeft, bool asksAgain)
{
    switch (finding.stage)
    {
    case PortalFollowUp::Stage::carriedOut:
        return sendoutcome::registeredLine(documentName);
    case PortalFollowUp::Stage::notCarriedOut:
        return sendoutcome::refusedLine(documentName);
    case PortalFollowUp::Stage::notYet:
    case PortalFollowUp::Stage::unknown:
        break;
    }
    if (!asksAgain)
        return sendoutcome::noLongerAskedLine(documentName);
    return timedLeft ? sendoutcome::unknownLine(documentName) : sendoutcome::askedAtRefreshLine(documentName);
}

bool isFinalStage(PortalFollowUp::Stage stage)
{
    return stage == PortalFollowUp::Stage::carriedOut || stage == PortalFollowUp::Stage::notCarriedOut;
}
} // namespace

PortalFollowUp::PortalFollowUp(juce::File acceptanceFile, Clock clockToUse)
    : clock(std::move(clockToUse)), acceptanceLedger(std::move(acceptanceFile))
{
}

std::chrono::steady_clock::time_point PortalFollowUp::now() const
{
    // When a clock is given, it replaces steady_clock for every bound and pause below.
    return clock ? clock() : std::chrono::steady_clock::now();
}

void PortalFollowUp::requestStopped(portaloutcome::Request request, const juce::String& uid, StoppedSignature signature)
{
    // A request without a uid cannot be asked about, so it is not kept.
    if (uid.isEmpty())
        return;
    std::lock_guard<std::mutex> guard(mutex);
    // Stopped again: the bound counts from the latest stop.
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&](const StoppedRequest& entry)
                                  { return entry.request == request && entry.uid == uid; }),
                   requests.end());
    // The new entry starts with no negative looks and no settled stage.
    requests.push_back({ request, uid, now(), 0, std::move(signature), std::nullopt });
}

PortalFollowUp::StoppedSend PortalFollowUp::sendStopped(const juce::String& path)
{
    // The ledger entry is read before the mutex is taken; the follow-up's own list is touched only
    // under the lock.
    const auto entry = registrationLedger.entryOf(path);
    // Answered already: the file takes the registration as soon as it can.
    if (!entry.has_value() || !entry->registered.empty())
        return StoppedSend::none;
    // A file marked not sent, or one without sealed bytes, has nothing the portal could hold.
    if (entry->notSent || entry->sealed == nullptr)
        return StoppedSend::notSent;
    const auto stoppedAt = now();
    std::lock_guard<std::mutex> guard(mutex);
    // A new sending stopped: its re-sends count afresh, but one still on its way stays the only one.
    bool inFlight = false;
    // A re-send still running is carried over as in flight, so replacing the entry cannot start a
    // second one beside it.
    for (const auto& stopped : stoppedSends)
        inFlight = inFlight || (stopped.path == path && stopped.inFlight);
    stoppedSends.erase(std::remove_if(stoppedSends.begin(), stoppedSends.end(),
                                      [&path](const StoppedSendEntry& stopped) { return stopped.path == path; }),
                       stoppedSends.end());
    // Both counters start at zero, and the first pause counts from the stop time itself.
    stoppedSends.push_back({ path, entry->sealed, entry->name, stoppedAt, 0, 0, stoppedAt, inFlight });
    return StoppedSend::asked;
}

std::vector<PortalFollowUp::UnsettledRequest> PortalFollowUp::unsettledRequests() const
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<UnsettledRequest> unsettled;
    for (const auto& stopped : requests)
        unsettled.push_back({ stopped.request, stopped.uid });
    return unsettled;
}

bool PortalFollowUp::hasStopped() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return !requests.empty() || !stoppedSends.empty();
}

bool PortalFollowUp::asksOnItsOwn() const
{
    // Past twice the bound, what is left (the portal unreachable) is asked at refreshes only.
    const auto since = now() - 2 * notCarriedOutAfter;
    std::lock_guard<std::mutex> guard(mutex);
    return std::any_of(requests.begin(), requests.end(),
                       [since](const StoppedRequest& stopped) { return stopped.stoppedAt > since; }) ||
           std::any_of(stoppedSends.begin(), stoppedSends.end(),
                       [](const StoppedSendEntry& stopped)
                       { return stopped.inFlight || stopped.attempts < int(resendPauses.size()); });
}

bool PortalFollowUp::resendDue(const StoppedSendEntry& stopped, bool atRefresh) const
{
    // A send already on its way, or one out of re-sends, is never due.
    if (stopped.inFlight || stopped.resends >= maxResends)
        return false;
    const auto since = now() - stopped.lastAskedAt;
    // A refresh may ask past the timed pauses, but never twice within the first of them.
    if (atRefresh)
        return since >= resendPauses.front();
    return stopped.attempts < int(resendPauses.size()) && since >= resendPauses[std::size_t(stopped.attempts)];
}

// Signatures are checked by merging, not by listing, so only answers need the incoming list to be
// read anew.
bool PortalFollowUp::asksAboutAnswers() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return std::any_of(requests.begin(), requests.end(),
                       [](const StoppedRequest& stopped)
                       { return stopped.request != portaloutcome::Request::signature; });
}

// stopped is changed here: each notCarriedOut outcome adds a negative look. That is why the caller
// passes the kept entry under the mutex, not its copy.
PortalFollowUp::Stage PortalFollowUp::stageOf(StoppedRequest& stopped, portaloutcome::Outcome outcome) const
{
    switch (outcome)
    {
    case portaloutcome::Outcome::carriedOut:
        return Stage::carriedOut;
    case portaloutcome::Outcome::unknown:
        return Stage::unknown;
    case portaloutcome::Outcome::notCarriedOut:
        break;
    }
    // The request may still be on its way: "not carried out" only once looks and time both say so.
    ++stopped.notCarriedOutLooks;
    // Both are needed: enough negative looks within the first seconds still give notYet until
    // notCarriedOutAfter has passed since the latest stop.
    const bool boundPassed =
        stopped.notCarriedOutLooks >= notCarriedOutLooks && now() - stopped.stoppedAt >= notCarriedOutAfter;
    return boundPassed ? Stage::notCarriedOut : Stage::notYet;
}

std::vector<PortalFollowUp::RequestFinding> PortalFollowUp::lookAtRequests(const Portal& portal,
                                                                           const kvinterfaces::KavroUser& holder,
                                                                           const std::function<bool()>& mustStop)
{
    std::vector<StoppedRequest> asked;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The copy lets the portal be asked without holding the lock; requests stopped or told
        // meanwhile are handled when the lock is taken again.
        asked = requests;
    }
    std::vector<RequestFinding> findings;
    for (const auto& stopped : asked)
    {
        if (followUpMustStop(mustStop))
            break;
        auto outcome = portaloutcome::Outcome::unknown;
        try
        {
            if (stopped.request == portaloutcome::Request::signature)
            {
                // Made only as the holder's row of the stopped cell, in the merge the real check found valid.
                const auto& signedText = stopped.signature.signedText;
                // Without a merge service or a signed text, the signature's outcome stays unknown.
                if (portal.mergeSignature && signedText != nullptr && !signedText->empty())
                {
                    const auto merge = portal.mergeSignature(holder, *signedText, stopped.uid);
                    outcome = portaloutcome::ofSignature(merge.copy.get(),
                                                         merge.verdicts.has_value() ? &*merge.verdicts : nullptr,
                                                         holder.getAddress(), stopped.signature.cell);
                }
            }
            else
                outcome = portaloutcome::ofAnswer(*portal.incoming, *portal.available, stopped.uid,
                                                  stopped.request == portaloutcome::Request::accept);
        }
        catch (const std::exception&)
        {
            // A failure while asking counts as unknown, not as not carried out, so it adds no
            // negative look.
            outcome = portaloutcome::Outcome::unknown;
        }
        // A stopped read says "not listed": what it found counts for nothing.
        if (followUpMustStop(mustStop))
            break;
        Stage stage = Stage::unknown;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const auto entry = std::find_if(requests.begin(), requests.end(),
                                            [&stopped](const StoppedRequest& kept)
                                            { return kept.request == stopped.request && kept.uid == stopped.uid; });
            // The request was told and removed while the portal was asked: no finding comes of it.
            if (entry == requests.end())
                continue;
            stage = stageOf(*entry, outcome);
            // A final stage is kept on the entry, so settledFinding can give it again until told
            // removes the entry.
            if (isFinalStage(stage))
                entry->settled = stage;
        }
        findings.push_back(
            { stopped.request, stopped.uid, stage, followUpRequestLine(stopped.request, stage, stopped.uid) });
    }
    return findings;
}

std::optional<PortalFollowUp::RequestFinding> PortalFollowUp::settledFinding(portaloutcome::Request request,
                                                                             const juce::String& uid) const
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto& stopped : requests)
        if (stopped.request == request && stopped.uid == uid && stopped.settled.has_value())
            return RequestFinding { request, uid, *stopped.settled,
                                    followUpRequestLine(request, *stopped.settled, uid) };
    return std::nullopt;
}

void PortalFollowUp::told(const RequestFinding& finding)
{
    // Only final stages remove the entry; notYet and unknown leave it to be asked again.
    if (!isFinalStage(finding.stage))
        return;
    std::lock_guard<std::mutex> guard(mutex);
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&finding](const StoppedRequest& entry)
                                  { return entry.request == finding.request && entry.uid == finding.uid; }),
                   requests.end());
}

std::vector<PortalFollowUp::SendFinding> PortalFollowUp::lookAtSends(const Portal& portal,
                                                                     const kvinterfaces::KavroUser& holder,
                                                                     const std::function<bool()>& mustStop,
                                                                     bool atRefresh)
{
    std::vector<SendFinding> findings;
    std::vector<StoppedSendEntry> asked;
    std::vector<StoppedSendEntry> spent;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto stopped = stoppedSends.begin(); stopped != stoppedSends.end();)
        {
            // Its re-sends are spent (the last one was stopped before it told anything): it waits in its record.
            if (!stopped->inFlight && stopped->resends >= maxResends)
            {
                // A spent send is taken off the list and told once, below, with the "no longer
                // asked" wording.
                spent.push_back(*stopped);
                stopped = stoppedSends.erase(stopped);
                continue;
            }
            if (resendDue(*stopped, atRefresh))
                asked.push_back(*stopped);
            ++stopped;
        }
    }
    for (const auto& left : spent)
    {
        SendFinding finding { left.path, Stage::unknown, {}, {}, {} };
        finding.line = followUpSendLine(finding, nameOf(portal, left), false, false);
        findings.push_back(std::move(finding));
    }
    // The lambda takes no lock itself; each use is under the mutex, and its iterator is never kept
    // past that lock.
    const auto entryOf = [this](const juce::String& path)
    {
        return std::find_if(stoppedSends.begin(), stoppedSends.end(),
                            [&path](const StoppedSendEntry& entry) { return entry.path == path; });
    };
    for (const auto& stopped : asked)
    {
        if (followUpMustStop(mustStop))
            break;
        {
            // One re-send of a document on its way at a time; the next pause counts from its end.
            std::lock_guard<std::mutex> guard(mutex);
            const auto entry = entryOf(stopped.path);
            // Checked again under the lock: another look may have started this re-send, or removed
            // the entry, since the copy was made.
            if (entry == stoppedSends.end() || !resendDue(*entry, atRefresh))
                continue;
            // Marked in flight and counted before the send, so a concurrent look skips this
            // document while the lock is not held.
            entry->inFlight = true;
            ++entry->attempts;
        }
        SendFinding finding { stopped.path, Stage::unknown, {}, {}, {} };
        bool leftWhole = false;
        try
        {
            // The same seal gives the same registration back: nothing new is registered.
            finding.registered =
                portal.send ? portal.send(holder, *stopped.sealed) : portal.explorer->transmitDocument(*stopped.sealed);
            // Set as soon as the send returns, so a later parse failure still counts this body as
            // sent.
            leftWhole = true;
            const auto copy = portal.parser->parseDocumentCopy(finding.registered, std::u16string());
            finding.name = portaloutcome::registeredName(*copy);
            finding.stage = Stage::carriedOut;
        }
        catch (const kvcomm::RequestFailure& failure)
        {
            // Only the portal's own refusal says nothing was registered. A 5xx or a gateway status, a reset or a
            // time-out says nothing of what it holds.
            finding.stage = failure.refused() ? Stage::notCarriedOut : Stage::unknown;
            // Whether the body left whole decides, below, whether this attempt uses up a re-send.
            leftWhole = failure.bodyLeftWhole();
        }
        catch (const std::exception& failure)
        {
            // Before the request nothing left; after it (a registration its file cannot take yet) all of it did.
            finding.stage = Stage::unknown;
            leftWhole = leftWhole || kvcomm::bodyLeftWhole(failure);
        }
        // A registration is kept even when the look must stop; any other result of a stopping look
        // is dropped, and its entry stays.
        const bool stoppedNow = finding.stage != Stage::carriedOut && followUpMustStop(mustStop);
        bool timedLeft = false;
        bool asksAgain = true;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const auto entry = entryOf(stopped.path);
            if (entry != stoppedSends.end())
            {
                entry->inFlight = false;
                // The next pause counts from the end of this send, not from its start.
                entry->lastAskedAt = now();
                if (leftWhole)
                    ++entry->resends;
                // Example: with three pauses and three attempts, timedLeft is false and the line
                // says the document is asked at refreshes.
                timedLeft = entry->attempts < int(resendPauses.size());
                asksAgain = entry->resends < maxResends;
                // Past its last re-send the document waits, in its record, for its file to be loaded again.
                if (isFinalStage(finding.stage) || (!asksAgain && !stoppedNow))
                    stoppedSends.erase(entry);
            }
        }
        if (stoppedNow)
            break;
        // Named by what the holder sealed, never by what the portal answered.
        finding.line = followUpSendLine(finding, nameOf(portal, stopped), timedLeft, asksAgain);
        // Refused: nothing is registered, and nothing is left to recover at the quit.
        if (finding.stage == Stage::notCarriedOut)
            registrationLedger.settled(stopped.path);
        findings.push_back(std::move(finding));
    }
    return findings;
}

juce::String PortalFollowUp::nameOf(const Portal& portal, const StoppedSendEntry& stopped)
{
    // The name taken at the stop comes first; without it and without sealed bytes, only the path
    // names the file; otherwise the name is read from the sealed text.
    if (stopped.name.isNotEmpty() || stopped.sealed == nullptr)
        return stopped.name.isNotEmpty() ? stopped.name : sendoutcome::nameOf(nullptr, stopped.path);
    return sendoutcome::nameOf(*portal.parser, *stopped.sealed, stopped.path);
}

void PortalFollowUp::newRound()
{
    std::lock_guard<std::mutex> guard(mutex);
    // Each round lets a document that is still absent count at most once toward
    // absentRoundsToSettle.
    ++round;
}

std::vector<juce::String> PortalFollowUp::acceptedToFetch(const Portal& portal, const std::u16string& holderId,
                                                          const std::function<bool()>& mustStop)
{
    std::vector<juce::String> toFetch;
    // The key joins the holder id and the uid, so the absences of different holders never mix.
    const auto holderKey = widetext::toJuce(holderId) + "|";
    for (const auto& uid : acceptanceLedger.outstanding(holderId))
    {
        if (followUpMustStop(mustStop))
            break;
        const auto name = widetext::toWide(uid);
        // Found in the available store: it is to be fetched, and any counted absence is forgotten.
        if (portal.available->documentExists(name))
        {
            toFetch.push_back(uid);
            std::lock_guard<std::mutex> guard(mutex);
            absences.erase(holderKey + uid);
            continue;
        }
        // Not (yet) accepted at the portal, or on its way between the stores: the available store is read last.
        const bool offered = portal.incoming->documentExists(name);
        // When the wildcard query finds nothing in the incoming store, the absence is not counted.
        const bool answers = portal.incoming->documentExists(u"*.*");
        // The available store is read again after the incoming one, so a document moving between
        // them during the reads is still found in one of them.
        const bool held = portal.available->documentExists(name);
        if (followUpMustStop(mustStop))
            break;
        if (held)
        {
            toFetch.push_back(uid);
            continue;
        }
        std::lock_guard<std::mutex> guard(mutex);
        if (offered || !answers)
        {
            absences.erase(holderKey + uid);
            continue;
        }
        auto& absence = absences[holderKey + uid];
        // Several looks within one round count as one absence.
        if (absence.lastRound == round)
            continue;
        absence.lastRound = round;
        if (++absence.rounds < absentRoundsToSettle)
            continue;
        absences.erase(holderKey + uid);
        // Example: if absentRoundsToSettle were 3, absences in three separate rounds settle the
        // acceptance. Being found, or offered, in any round in between erases the count.
        acceptanceLedger.settled(holderId, uid);
    }
    return toFetch;
}
