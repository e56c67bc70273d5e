#include "app/followup/FollowUpTeller.h"

#include "app/followup/OutcomeWords.h"
#include "app/followup/RegistrationNotice.h"
#include "app/followup/SendOutcome.h"
#include "app/text/StatusStamp.h"
#include "model/base/BinaryFile.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"
#include "services/values/KavroUser.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace
{
/** A registration retried in the background is tried this often until its file takes it. */
const int followUpTellerRetryMilliseconds = 10000;

bool followUpTellerWrittenQuietly(const juce::String& path, const std::string& bytes)
{
    try
    {
        kvutils::writeBinaryFile(path.toStdString(), bytes);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

FollowUpTeller::FollowUpTeller(Window& owner, juce::File acceptanceFile)
    : window(owner), portalFollowUp(std::move(acceptanceFile))
{
}

void FollowUpTeller::askWhatBecameOf(portaloutcome::Request request, const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (uid.isEmpty())
        return;
    PortalFollowUp::StoppedSignature signature;
    if (request == portaloutcome::Request::signature)
    {
        // The text signed from, with the copy read of that very text: the invitation may have come with the token
        // after the document was shown.
        auto shown = window.shownTextAndCopy();
        signature.signedText = shown.text;
        const auto holder = window.holder();
        try
        {
            // Read again only when the copy shown is of an earlier text (an Open that took the token).
            if (shown.copy == nullptr)
                shown.copy = window.parser().parseDocumentCopy(*shown.text, holder.getUserId());
            if (shown.copy != nullptr)
                signature.cell = portaloutcome::cellToSign(*shown.copy, holder.getAddress());
        }
        catch (const std::exception&)
        {
            // No cell: nothing the portal holds can be told as the signature made.
        }
    }
    portalFollowUp.requestStopped(request, uid, std::move(signature));
    tellOutcome(statusstamp::now() + outcomewords::askingWhatBecameOf(request, uid), uid, Weight::passing);
    queueSettling();
}

void FollowUpTeller::queueSettling()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A refresh, a start, a Cancel: accepted documents are counted once in each.
    portalFollowUp.newRound();
    if (portalFollowUp.hasStopped())
        window.queueLook("settleStopped", [this](Job& job) { lookAtStopped(job, true); });
    if (!portalFollowUp.acceptances().outstanding(window.holder().getUserId()).empty())
        window.queueFetch();
    keepFollowingUp();
}

void FollowUpTeller::keepFollowingUp()
{
    JUCE_ASSERT_MESSAGE_THREAD
    window.keepTicking(portalFollowUp.asksOnItsOwn());
}

void FollowUpTeller::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The same kind as after a refresh: one look at a time. No new listing on the timer: it would bring the
    // Incoming tab in front of whatever the holder went on to.
    if (portalFollowUp.hasStopped())
        window.queueLook("settleStopped", [this](Job& job) { lookAtStopped(job, false); });
    keepFollowingUp();
}

void FollowUpTeller::lookAtStopped(Job& job, bool listFirst)
{
    using Stage = PortalFollowUp::Stage;
    using portaloutcome::Request;
    const auto mustStop = [&job] { return job.mustStop(); };
    const auto portal = window.portal();
    // The listing is taken anew first, so that the outcome is told below what it shows; never over a document
    // shown, whose views would give way to the list.
    if (listFirst && portalFollowUp.asksAboutAnswers() && !job.documentShown())
        job.listIncoming();
    for (const auto& finding : portalFollowUp.lookAtRequests(portal, job.holder(), mustStop))
    {
        if (mustStop())
            return;
        // The signature the portal made reaches the file as a refresh brings it: through the portal gate.
        if (finding.stage == Stage::carriedOut && finding.request == Request::signature)
            job.refreshSignatures();
        const auto line = statusstamp::now() + finding.line;
        job.post([this, finding, line] { tellFinding(finding, line); });
        if (finding.stage == Stage::carriedOut && finding.request == Request::accept)
            job.fetchAccepted();
    }
    // A refresh may re-send past the timed pauses; the timer keeps to them.
    for (const auto& finding : portalFollowUp.lookAtSends(portal, job.holder(), mustStop, listFirst))
    {
        // The registration goes to the sealed document's own file, whatever is shown by then.
        if (finding.stage == Stage::carriedOut)
            keepRegistration(finding.path, finding.registered);
        const auto line = statusstamp::now() + finding.line;
        const auto weight = finding.stage == Stage::carriedOut || finding.stage == Stage::notCarriedOut
                                ? Weight::final
                                : Weight::passing;
        job.post([this, line, weight, path = finding.path] { tellOutcome(line, {}, weight, path); });
    }
}

void FollowUpTeller::tellFinding(const PortalFollowUp::RequestFinding& finding, const juce::String& line)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using portaloutcome::Request;
    // Told already, when the holder answered again while the look ran: once is enough.
    const auto kept = portalFollowUp.unsettledRequests();
    if (std::none_of(kept.begin(), kept.end(),
                     [&finding](const PortalFollowUp::UnsettledRequest& stopped)
                     { return stopped.request == finding.request && stopped.uid == finding.uid; }))
        return;
    portalFollowUp.told(finding);
    const bool carriedOut = finding.stage == PortalFollowUp::Stage::carriedOut;
    // An answer the portal carried out takes the document off the shown list.
    if (carriedOut && finding.request != Request::signature && window.listsIncoming(finding.uid))
        window.takeOffIncomingList(finding.uid);
    const bool settled = carriedOut || finding.stage == PortalFollowUp::Stage::notCarriedOut;
    const bool another = aboutAnotherDocument(finding.uid, {});
    tellOutcome(line, finding.uid, settled ? Weight::final : Weight::passing);
    if (!carriedOut || finding.request != Request::signature)
        return;
    if (window.registeredNameOfShown() == finding.uid)
    {
        // As after a signature the holder waited for: nothing is left to sign, and the Signatures tab, where the
        // line is, comes to the front.
        window.signedAtPortal(signingButton);
        return;
    }
    // The alert of another document shown was given by tellOutcome.
    if (another)
        return;
    // The holder went on to the incoming list: told where it cannot be missed.
    const auto name = window.nameOf(finding.uid);
    const auto words = line.fromFirstOccurrenceOf(" - ", false, false);
    window.inform(name.isEmpty() ? words : words.replace(finding.uid, name));
}

void FollowUpTeller::sendingRegistered(const juce::String& path)
{
    if (sending.path == path)
        sending = {};
}

FollowUpTeller::Sending FollowUpTeller::leaveSending()
{
    const bool sendingShown =
        sending.path.isNotEmpty() && sending.path == window.shownFile() && window.registeredNameOfShown().isEmpty();
    const auto stopped = sendingShown ? sending : Sending();
    sending = {};
    return stopped;
}

void FollowUpTeller::tellStoppedSend(const Sending& stopped)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String words;
    auto weight = Weight::final;
    const auto entry = portalFollowUp.sends().entryOf(stopped.path);
    const auto name = stopped.name.isNotEmpty()                       ? stopped.name
                      : entry.has_value() && entry->name.isNotEmpty() ? entry->name
                                                                      : sendoutcome::nameOf(nullptr, stopped.path);
    switch (portalFollowUp.sendStopped(stopped.path))
    {
    case PortalFollowUp::StoppedSend::asked:
        words = sendoutcome::askedLine(name);
        weight = Weight::passing;
        // Asked at the follow-up's next tick, after the listing that the stop started.
        keepFollowingUp();
        break;
    case PortalFollowUp::StoppedSend::notSent:
    case PortalFollowUp::StoppedSend::none:
        words = sendoutcome::notSentLine(name);
        break;
    }
    tellOutcome(statusstamp::now() + words, {}, weight, stopped.path);
}

bool FollowUpTeller::aboutAnotherDocument(const juce::String& uid, const juce::String& path)
{
    // The incoming list shows no document: its line is every document's.
    const auto shownFile = window.shownFile();
    if (shownFile.isEmpty() || (uid.isEmpty() && path.isEmpty()))
        return false;
    if (uid.isNotEmpty())
        return uid != window.registeredNameOfShown();
    return juce::File(path) != juce::File(shownFile);
}

void FollowUpTeller::tellOutcome(const juce::String& line, const juce::String& uid, Weight weight,
                                 const juce::String& path)
{
    if (aboutAnotherDocument(uid, path))
    {
        // The lines of the document shown stay its own; what became of another is told where it cannot be missed.
        if (weight != Weight::final)
            return;
        const auto name = window.nameOf(uid);
        const auto words = line.fromFirstOccurrenceOf(" - ", false, false);
        window.inform(name.isEmpty() ? words : words.replace(uid, name));
        return;
    }
    window.showOutcome(line, uid, weight);
}

void FollowUpTeller::keepRegistration(const juce::String& path, const std::string& registered, bool failureTold)
{
    if (failureTold ? followUpTellerWrittenQuietly(path, registered) : window.writeReporting(path, registered))
    {
        portalFollowUp.sends().settled(path);
        return;
    }
    // It stays in memory until its file takes it. The retry is background work: none runs after the quit's
    // decision, and the end writes what is held once more, then names the files that still lack theirs.
    portalFollowUp.sends().held(path, registered);
    window.later(followUpTellerRetryMilliseconds,
                 [this, path, registered] { keepRegistration(path, registered, true); });
}

void FollowUpTeller::tellAtQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD
    tellMissingRegistrations();
    tellUnsettledRequests();
    tellUnfetchedCopies();
}

void FollowUpTeller::tellUnfetchedCopies()
{
    auto rows = unfetched().rows(window.holder().getUserId());
    // An acceptance the portal has not answered is named with the requests: once is enough.
    const auto unsettled = portalFollowUp.unsettledRequests();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&unsettled](const UnfetchedCopies::Row& row)
                              {
                                  return std::any_of(unsettled.begin(), unsettled.end(),
                                                     [&row](const PortalFollowUp::UnsettledRequest& stopped)
                                                     { return stopped.uid.equalsIgnoreCase(row.uid); });
                              }),
               rows.end());
    const auto notice = UnfetchedCopies::atQuit(rows);
    if (notice.title.isNotEmpty())
        window.warnAndWait(notice.title, notice.text);
}

void FollowUpTeller::tellMissingRegistrations()
{
    auto& sends = portalFollowUp.sends();
    for (const auto& entry : sends.outstanding())
        if (!entry.registered.empty() && followUpTellerWrittenQuietly(entry.path, entry.registered))
            sends.settled(entry.path);
    const auto missing = sends.outstanding();
    if (missing.empty())
        return;
    // Each file is told with the cause the ledger knows: no answer yet, never sent whole, or an answer its file
    // did not take.
    juce::StringArray unanswered, unwritten, notSent;
    for (const auto& entry : missing)
    {
        // Named as every line names it; the file's name beside it, since it is the file that is loaded again.
        const auto fileName = juce::File(entry.path).getFileName();
        const auto name = entry.name.isNotEmpty() ? entry.name : sendoutcome::nameOf(nullptr, entry.path);
        (!entry.registered.empty() ? unwritten
         : entry.notSent           ? notSent
                                   : unanswered)
            .add(name == fileName ? fileName : name + " (" + fileName + ")");
    }
    const auto notice = registrationnotice::of(unanswered, unwritten, notSent);
    window.warnAndWait(notice.title, notice.text);
}

juce::String FollowUpTeller::nameForHolder(const juce::String& uid)
{
    const auto name = window.nameOf(uid);
    return name.isNotEmpty() ? name : uid;
}

std::optional<portaloutcome::Request> FollowUpTeller::unsettledAnswerTo(const juce::String& uid, bool signature)
{
    for (const auto& stopped : portalFollowUp.unsettledRequests())
        if (stopped.uid == uid && (stopped.request == portaloutcome::Request::signature) == signature)
            return stopped.request;
    return std::nullopt;
}

bool FollowUpTeller::mayAnswerAgain(const juce::String& uid, bool signature)
{
    if (uid.isEmpty())
        return true;
    const auto earlier = unsettledAnswerTo(uid, signature);
    if (!earlier.has_value())
        return true;
    // The portal may still carry out the first request: the holder decides knowing it.
    const bool goOn = window.confirm(TRANS("Earlier answer not settled"),
                                     outcomewords::repeatedAnswerQuestion(*earlier, nameForHolder(uid)),
                                     signature ? TRANS("Sign all the same") : TRANS("Send all the same"));
    if (!goOn)
    {
        // The click that asked ended what the lines said: they say again what is still asked about, where the
        // holder is, until the next look's word about it takes its place.
        if (unsettledAnswerTo(uid, signature) == earlier)
            window.showOutcome(statusstamp::now() + outcomewords::askingWhatBecameOf(*earlier, uid), uid,
                               Weight::passing);
        return false;
    }
    // A look may have settled the first answer while the question was open: carried out, it is not sent twice.
    if (const auto settled = portalFollowUp.settledFinding(*earlier, uid);
        settled.has_value() && settled->stage == PortalFollowUp::Stage::carriedOut)
    {
        tellFinding(*settled, statusstamp::now() + settled->line);
        return false;
    }
    // Told meanwhile: the status line says what became of it, and the holder answers again knowing it.
    return unsettledAnswerTo(uid, signature) == earlier;
}

void FollowUpTeller::showStillAsking()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto unsettled = portalFollowUp.unsettledRequests();
    if (unsettled.empty())
        return;
    const auto* last = &unsettled.back();
    tellOutcome(statusstamp::now() + outcomewords::askingWhatBecameOf(last->request, last->uid), last->uid,
                Weight::passing);
}

void FollowUpTeller::tellUnsettledRequests()
{
    juce::StringArray requests;
    for (const auto& stopped : portalFollowUp.unsettledRequests())
        requests.add(outcomewords::requestOf(stopped.request, nameForHolder(stopped.uid)));
    if (requests.isEmpty())
        return;
    const auto notice = outcomewords::unsettledAtQuit(requests);
    window.warnAndWait(notice.title, notice.text);
}
