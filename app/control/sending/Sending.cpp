// The sealed document on its way to the portal, and the registration its own file keeps.
#include "app/control/sending/Sending.h"

#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ControllerJob.h"
#include "app/control/common/ControllerServices.h"
#include "app/control/common/FailureAdvice.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/OpenDocument.h"
#include "app/control/gate/SealedBy.h"
#include "app/control/sending/SentRegistration.h"
#include "app/followup/FollowUpTeller.h"
#include "app/followup/PortalOutcome.h"
#include "app/followup/SendOutcome.h"
#include "app/text/WideText.h"
#include "services/comms/RequestFailure.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"

#include <exception>
#include <utility>

/** Queues the transmission of the sealed document, once per arming. */
class Sending::TransmissionTimer : public WorkTimer
{
public:
    explicit TransmissionTimer(Sending& owner) : sending(owner) {}

protected:
    void tick() override
    {
        stopTimer();
        sending.controller.queueRoomJob("transmit", [this](const JobInput& input) { sending.transmit(input); });
    }

private:
    Sending& sending;
};

namespace
{
const int sendingArmedMilliseconds = 1000;
} // namespace

Sending::Sending(ControllerServices& theServices, OpenDocument& shown, BackgroundWork& backgroundWork,
                 ShownViews& shownViews, FollowUpTeller& teller, Controller& owner)
    : services(theServices), document(shown), work(backgroundWork), views(shownViews), followUp(teller),
      controller(owner)
{
}

Sending::~Sending() = default;

void Sending::arm()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Named now, from the copy already read: an Abort names it without reading the sealed text again.
    followUp.sendingArmed(document.path(), sendoutcome::nameOf(document.copy().get(), document.path()));
    work.start(BackgroundWork::Timer::transmission, std::make_unique<TransmissionTimer>(*this),
               sendingArmedMilliseconds);
}

bool Sending::isArmed() const
{
    return work.isRunning(BackgroundWork::Timer::transmission);
}

void Sending::showOnItsWay(const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewcalls::setEnvelopeButtons(
        views, { { "av_re-Send", "av_Abort" },
                 { 0, 1 },
                 { TRANS("... transmission ongoing"), TRANS("Stop transmission and start afresh") } });
    viewcalls::setEnvelopeInfo(views, path + "(SEALED)");
}

void Sending::resend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Offered enabled only after a failed transmission; a document on its way or already registered is left alone.
    const auto copy = document.copy();
    if (copy == nullptr || int(copy->getDocumentState()) != 2 || isArmed())
        return;
    viewcalls::setWarning(views, TRANS("Document transmission resumed! ongoing..."));
    showOnItsWay(document.path());
    arm();
    viewcalls::setDocState(views, 2, 7);
}

void Sending::offerResend(const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewcalls::setEnvelopeInfo(views, path + "(TRANSMIT FAILURE)");
    // Nothing is on its way any more; the signatures the sealed document bears stay listed.
    viewcalls::setWarning(views, {});
    viewcalls::setTabStates(views, 2, 1, 1, -1);
    viewcalls::setDocState(views, 4, -1);
    viewcalls::setEnvelopeButtons(
        views, { { "av_re-Send", "av_Abort" },
                 { 1, 1 },
                 { TRANS("Try resending this document"),
                   TRANS("Abort and do something else (retry later on by reloading this .kvx file)") } });
}

std::string Sending::send(const kvinterfaces::KavroUser& holder, const std::string& sealed)
{
    return registrationToKeep(holder, sealed, services.explorer->transmitDocument(sealed));
}

std::string Sending::registrationToKeep(const kvinterfaces::KavroUser& holder, const std::string& sealed,
                                        const std::string& reply)
{
    return sentregistration::textToKeep(sealed, reply,
                                        { services.copyGate(holder), *services.parser, *services.availableStore },
                                        [] { return ControllerJob::currentMustStop(); });
}

void Sending::transmit(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto path = input.documentFile;
    // Only the holder's own seal goes: one that checks valid with the certificate on the card, whatever the
    // seal's banner says (Load, Send and re-Send all come here).
    bool ownSeal = false;
    bool unconfirmed = false;
    try
    {
        if (services.signatureChecker != nullptr)
        {
            const auto verdicts = services.signatureChecker->check(*input.documentText, input.holder);
            ownSeal = sealedby::holder(verdicts);
            unconfirmed =
                !ownSeal && sealedby::unconfirmedByCard(verdicts, *input.documentText, input.holder.getAddress());
        }
    }
    catch (const std::exception&)
    {
        ownSeal = false; // not a document the check can read: nothing is sent
    }
    if (ControllerJob::currentMustStop())
        return;
    if (unconfirmed)
    {
        // The holder's seal, as far as anyone can tell without the card: not another person's, and sent once the
        // card answers.
        controller.postFromJob(input, input.documentGeneration,
                               [this, path]
                               {
                                   viewcalls::alertLater(
                                       views, TRANS("Status"),
                                       TRANS("Your card did not confirm this document's seal: it is not sent. "
                                             "Check that your card is in its reader, then resend it."),
                                       juce::MessageBoxIconType::WarningIcon);
                                   offerResend(path);
                               });
        return;
    }
    if (!ownSeal)
    {
        controller.postFromJob(input, input.documentGeneration,
                               [this]
                               {
                                   viewcalls::setDocState(views, 2, -1);
                                   viewcalls::setWarning(
                                       views, TRANS("This document was sealed by another person: it is not sent"));
                               });
        return;
    }
    // Until its file holds the registration, the sealed document is one to name at quit: a stop may cut the
    // request after the portal registered it (sending the file again gives the same registration back).
    followUp.sends().sent(path, input.documentText,
                          sendoutcome::nameOf(document.copyOf(input.documentGeneration).get(), path));
    // While the portal is waited for, the Envelope's line says what is going on.
    controller.postFromJob(input, input.documentGeneration,
                           [this, path]
                           { viewcalls::setEnvelopeInfo(views, path + "(SEALED)" + sendoutcome::beingSentMark()); });
    try
    {
        const auto reply = services.explorer->transmitDocument(*input.documentText);
        const auto registered = registrationToKeep(input.holder, *input.documentText, reply);
        followUp.keepRegistration(path, registered);
        if (ControllerJob::currentMustStop() || work.documentGeneration() != input.documentGeneration)
            return; // stopped, or another document is shown; the sealed one's file has its registration
        const auto copy = services.parser->parseDocumentCopy(registered, input.holder.getUserId());
        auto generation = input.documentGeneration;
        if (!document.replaceIfCurrent(generation, std::make_shared<const std::string>(registered), copy))
            return;
        document.setMonitoring(true);
        const auto registeredDate = widetext::fromUtf8(copy->getRegisteredDate().formatShort());
        const auto uid = portaloutcome::registeredName(*copy);
        controller.postFromJob(
            input, generation,
            [this, path, registeredDate, uid]
            {
                viewcalls::alertLater(views, TRANS("Status"), TRANS("Document Transmitted OK and Registered"),
                                      juce::MessageBoxIconType::InfoIcon);
                viewcalls::setDocState(views, 3, -1);
                viewcalls::setWarning(views, {});
                viewcalls::setRegisteredDate(views, registeredDate);
                viewcalls::setDocUid(views, uid);
                viewcalls::setEnvelopeInfo(views, path + "(REGISTERED)");
                followUp.sendingRegistered(path);
                viewcalls::setEnvelopeButtons(views, { { "av_re-Send" }, { 0 }, {} });
                viewcalls::setDocButtons(views, { { "av_Sign/Contract" }, { 0 }, {} });
                // The journal describes the registered document, not the sealed one that awaited sending;
                // its signers once the check of the registered text ends.
                viewcalls::showProgress(views, document.copy(), true, {});
                controller.followRegistered();
                viewcalls::setJournalInfo(views, TRANS("... contacting server to monitor document progress ..."));
                viewcalls::setRefreshToggle(views, true);
                viewcalls::setTabStates(views, 1, 1, 1, 2);
            });
        // What the portal's copy brought beside the registration (the rows of those who signed since, a later
        // state) is shown as a refresh shows it.
        if (registered != reply)
            controller.showRegistered(input, generation, copy, registered);
    }
    catch (const std::exception& failure)
    {
        // A document that never left whole was not sent: the quit and the Abort say so.
        if (!kvcomm::bodyLeftWhole(failure))
            followUp.sends().notSent(path);
        // Stopped: whoever stopped it tells what became of it.
        if (ControllerJob::currentMustStop())
            return;
        const auto cause = showncause::of(failure);
        controller.postFromJob(input, input.documentGeneration,
                               [this, path, cause]
                               {
                                   viewcalls::alertLater(
                                       views, TRANS("Communication Error"),
                                       failureadvice::alertMessage(
                                           TRANS("Document [%s]\nTransmission FAILURE").replace("%s", path), cause),
                                       juce::MessageBoxIconType::WarningIcon);
                                   offerResend(path);
                               });
    }
}
