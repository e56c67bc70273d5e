/*
 * Implements the follow-up teller's window over the app controller: it hands the teller the card
 * holder, the portal services, the shown document and the views, and turns the teller's requests
 * into controller jobs, timers and dialogs. A look queued through queueLook runs on a controller
 * job inside a stop scope and sees that job's queued input through LookJob, so a stop ends its
 * portal requests. The steps a look posts go back through postFromJob and the controller's
 * runInTurn. While keepTicking is on, a FollowUpAsker ticks the teller every three seconds. A
 * portal trailer is merged through the same copy gate and merge as a refresh.
 */
#include "app/control/FollowUpWindow.h"

#include "app/control/AppController.h"
#include "app/control/ControllerTimers.h"
#include "app/control/common/ControllerJob.h"
#include "app/control/common/SignatureRows.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentProgress.h"
#include "app/control/gate/PortalCopyMerge.h"
#include "app/text/WideText.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/look/ProgramDialogs.h"
#include "views/signatures/IncomingDocumentEntry.h"

#include <algorithm>
#include <utility>

namespace
{
/** While something stopped is within its bound, it is asked about this often, with no click. */
const int followUpWindowTickMilliseconds = 3000;

/**
    Merges the portal's trailer into the text the holder signed from as a refresh would, through the gate: the
    trailer alone holds no content, so its rows can only be checked in the document. Null copy: no trailer.
*/
PortalFollowUp::SignatureMerge followUpWindowMergeSignature(AppController& controller,
                                                            const kvinterfaces::KavroUser& holder,
                                                            const std::string& signedText, const juce::String& uid)
{
    PortalFollowUp::SignatureMerge result;
    std::string notice;
    // Without signed text, without a notice or with a notice shorter than ten bytes, the result
    // goes back unfilled.
    if (signedText.empty() || !controller.services.availableStore->getDeliveryNotice(notice, widetext::toWide(uid)) ||
        notice.size() < 10)
        return result;
    // The gate records the verdicts of what it checks in this object, so that a text it already
    // checked while merging is not checked twice.
    const auto checked = std::make_shared<signaturerows::CheckedText>();
    const auto gate = controller.services.copyGate(holder, checked);
    auto outcome = portalcopymerge::merged(gate, *controller.services.parser, signedText, notice);
    using Kind = portalcopymerge::Outcome::Kind;
    // For any outcome other than merged, refused among them, the signed text as it stands is the
    // one parsed and, unless refused, checked.
    const std::string& merged = outcome.kind == Kind::merged ? outcome.text : signedText;
    if (outcome.kind != Kind::refused)
    {
        // take gives verdicts only for the text the gate itself checked; when it gives none, the
        // signature checker checks the merged text afresh.
        result.verdicts = checked->take(merged);
        if (!result.verdicts.has_value())
            result.verdicts = controller.services.signatureChecker->check(merged, holder);
    }
    // The copy is parsed even for a refused outcome, from the signed text, while its verdicts stay
    // empty.
    result.copy = controller.services.parser->parseDocumentCopy(merged, holder.getUserId());
    return result;
}

SignatureStatusLine::Weight followUpWindowWeight(FollowUpTeller::Weight weight)
{
    // Every weight other than final shows as passing.
    return weight == FollowUpTeller::Weight::final ? SignatureStatusLine::Weight::final
                                                   : SignatureStatusLine::Weight::passing;
}
} // namespace

/** A look in one of the controller's jobs: what the job took when it was queued. */
class FollowUpWindow::LookJob final : public FollowUpTeller::Job
{
public:
    // input is held by reference, so a LookJob may live only while the queued job's callback runs,
    // as it does on the stack in queueLook.
    LookJob(AppController& owner, const AppController::JobInput& taken) : controller(owner), input(taken) {}

    // Answers for whichever controller job runs on the calling thread, so it means something only
    // on the look's worker.
    bool mustStop() const override { return ControllerJob::currentMustStop(); }
    const kvinterfaces::KavroUser& holder() const override { return input.holder; }
    bool documentShown() const override { return input.documentFile.isNotEmpty(); }
    void listIncoming() override { controller.getIncoming().list(input.holder, input.workGeneration); }
    // Whether the document is monitored is read when the look runs, not when it was queued.
    void refreshSignatures() override { controller.progress->refresh(input, controller.document.isMonitoring()); }
    void fetchAccepted() override
    {
        controller.getIncoming().fetchAccepted(input.holder, input.documentGeneration, input.workGeneration);
    }
    void post(std::function<void()> step) override
    {
        // Each step is posted from the job and then run through the controller's runInTurn.
        controller.postFromJob(input, std::nullopt,
                               [owner = &controller, step = std::move(step)] { owner->runInTurn(step); });
    }

private:
    AppController& controller;
    const AppController::JobInput& input;
};

void FollowUpAsker::tick()
{
    controller.followUp.tick();
}

kvinterfaces::KavroUser FollowUpWindow::holder() const
{
    // The message thread writes the holder; a look reads its job's, taken when the job was queued.
    JUCE_ASSERT_MESSAGE_THREAD
    return controller.getCardHolder();
}

PortalFollowUp::Portal FollowUpWindow::portal()
{
    // The merge and send functions hold the controller by pointer: the portal must not be used
    // once the controller is gone.
    return { controller.services.factory->getIncomingDocumentStore(),
             controller.services.availableStore,
             controller.services.parser,
             controller.services.explorer,
             [owner = &controller](const kvinterfaces::KavroUser& holder, const std::string& signedText,
                                   const juce::String& uid)
             { return followUpWindowMergeSignature(*owner, holder, signedText, uid); },
             [owner = &controller](const kvinterfaces::KavroUser& holder, const std::string& sealed)
             { return owner->sending.send(holder, sealed); } };
}

kvinterfaces::IDocumentParser& FollowUpWindow::parser()
{
    return *controller.services.parser;
}

juce::String FollowUpWindow::shownFile()
{
    return controller.document.path();
}

juce::String FollowUpWindow::registeredNameOfShown()
{
    return controller.registeredNameOfShown();
}

FollowUpTeller::Window::ShownText FollowUpWindow::shownTextAndCopy()
{
    // The text and its copy come from one call on the document rather than from two.
    auto [text, copy] = controller.document.textAndCopy();
    return { std::move(text), std::move(copy) };
}

void FollowUpWindow::queueLook(const juce::String& kind, std::function<void(FollowUpTeller::Job&)> look)
{
    controller.queueJob(kind,
                        [look = std::move(look)](AppController& owner, const AppController::JobInput& input)
                        {
                            jassert(ControllerJob::current() != nullptr);
                            // Held for the whole look, so that every portal request the look makes
                            // ends once its job is asked to stop; it closes when the look returns.
                            const auto stopScope = ControllerJob::stopRequestsWithJob();
                            LookJob job(owner, input);
                            look(job);
                        });
}

void FollowUpWindow::queueFetch()
{
    // The fetch runs on a controller job with the holder and generations that job took when it was
    // queued.
    controller.queueJob(
        "fetchAccepted", [](AppController& owner, const AppController::JobInput& input)
        { owner.getIncoming().fetchAccepted(input.holder, input.documentGeneration, input.workGeneration); });
}

void FollowUpWindow::keepTicking(bool on)
{
    auto& work = controller.background();
    if (!on)
    {
        // Turning off only pauses the timer; turning on starts a new FollowUpAsker only when the
        // timer is not running, so calling it while it runs leaves its period as it is.
        work.pause(BackgroundWork::Timer::followUp);
        return;
    }
    if (!work.isRunning(BackgroundWork::Timer::followUp))
        work.start(BackgroundWork::Timer::followUp, std::make_unique<FollowUpAsker>(controller),
                   followUpWindowTickMilliseconds);
}

void FollowUpWindow::showOutcome(const juce::String& line, const juce::String& uid, FollowUpTeller::Weight weight)
{
    viewcalls::keepSignatureOutcome(controller.views, line, uid, followUpWindowWeight(weight),
                                    controller.document.copy().get());
    // The document line shows the kept outcome only while a document is open and tab 1 is current;
    // the flag records that it now tells the outcome.
    if (controller.document.path().isNotEmpty() && viewcalls::getCurrentTab(controller.views) == 1)
    {
        viewcalls::setDocInfo(controller.views, controller.views.signatureStatus.keptOutcome());
        controller.views.documentLineTellsOutcome = true;
    }
}

juce::String FollowUpWindow::nameOf(const juce::String& uid)
{
    return controller.views.signatureStatus.nameOf(uid);
}

void FollowUpWindow::inform(const juce::String& words)
{
    // Returns at once, leaving the box open; warnAndWait below blocks until its box is closed.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, TRANS("Status"), words, "OK");
}

void FollowUpWindow::warnAndWait(const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, title, text, "OK");
}

bool FollowUpWindow::confirm(const juce::String& title, const juce::String& question, const juce::String& goOn)
{
    // Return gives 1 and Escape gives 0; any answer other than 0 counts as going on.
    return programdialogs::ask(title, question, juce::MessageBoxIconType::QuestionIcon,
                               { { goOn, 1, juce::KeyPress(juce::KeyPress::returnKey) },
                                 { TRANS("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey) } }) != 0;
}

bool FollowUpWindow::listsIncoming(const juce::String& uid)
{
    // Compared in wide form with each listed entry's docUid; an empty list gives false.
    const auto wideUid = widetext::toWide(uid);
    const auto& listed = *controller.getIncoming().entries();
    return std::any_of(listed.begin(), listed.end(),
                       [&wideUid](const auto* entry) { return entry->docUid == wideUid; });
}

void FollowUpWindow::takeOffIncomingList(const juce::String& uid)
{
    controller.getIncoming().takeOff(uid);
}

void FollowUpWindow::signedAtPortal(const juce::String& signingButton)
{
    controller.document.setInvited(false);
    // An empty signingButton falls back to "av_Sign/Contract".
    viewcalls::setDocButtons(controller.views,
                             { { signingButton.isNotEmpty() ? signingButton : "av_Sign/Contract" }, { 0 }, {} });
    viewcalls::setSignatureButtons(controller.views,
                                   { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
    viewcalls::setTabStates(controller.views, 1, 1, 2, 1);
}

bool FollowUpWindow::writeReporting(const juce::String& path, const std::string& bytes)
{
    return controller.document.writeFileReporting(path, bytes);
}

void FollowUpWindow::later(int milliseconds, std::function<void()> step)
{
    // Dropped with the controller's work: a step never outlives it.
    controller.background().later(milliseconds, std::move(step));
}
