#include "app/control/AppController.h"

#include "app/control/StatusLines.h"
#include "app/control/StatusStamp.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "model/base/TextHelpers.h"
#include "views/look/ProgramDialogs.h"

#include <optional>

namespace
{
juce::String nameForHolder(const SignatureStatusLine& status, const juce::String& uid)
{
    const auto name = status.nameOf(uid);
    return name.isNotEmpty() ? name : uid;
}
} // namespace

std::optional<portaloutcome::Request> AppController::unsettledAnswerTo(const juce::String& uid, bool signature)
{
    for (const auto& stopped : followUp.unsettledRequests())
        if (stopped.uid == uid && (stopped.request == portaloutcome::Request::signature) == signature)
            return stopped.request;
    return std::nullopt;
}

bool AppController::mayAnswerAgain(const juce::String& uid, bool signature)
{
    if (uid.isEmpty())
        return true;
    const auto earlier = unsettledAnswerTo(uid, signature);
    if (!earlier.has_value())
        return true;
    // The portal may still carry out the first request: the holder decides knowing it.
    const bool goOn =
        programdialogs::ask(TRANS("Earlier answer not settled"),
                            statuslines::repeatedAnswerQuestion(*earlier, nameForHolder(signatureStatus, uid)),
                            juce::MessageBoxIconType::QuestionIcon,
                            { { signature ? TRANS("Sign all the same") : TRANS("Send all the same"), 1,
                                juce::KeyPress(juce::KeyPress::returnKey) },
                              { TRANS("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey) } }) != 0;
    if (!goOn)
    {
        // The click that asked ended what the line said: it says again what is still asked about.
        if (unsettledAnswerTo(uid, signature) == earlier)
            viewcalls::keepSignatureOutcome(*this, statusstamp::now() + statuslines::askingWhatBecameOf(*earlier, uid),
                                            uid);
        return false;
    }
    // A look may have settled the first answer while the question was open: carried out, it is not sent twice.
    if (const auto settled = followUp.settledFinding(*earlier, uid);
        settled.has_value() && settled->stage == PortalFollowUp::Stage::carriedOut)
    {
        tellFinding(*settled, statusstamp::now() + settled->line);
        return false;
    }
    // Told meanwhile: the status line says what became of it, and the holder answers again knowing it.
    return unsettledAnswerTo(uid) == earlier;
}

void AppController::showStillAsking()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto unsettled = followUp.unsettledRequests();
    if (unsettled.empty())
        return;
    const auto* last = &unsettled.back();
    tellOutcome(statusstamp::now() + statuslines::askingWhatBecameOf(last->request, last->uid), last->uid,
                SignatureStatusLine::Weight::passing);
}

void AppController::tellUnsettledRequests()
{
    juce::StringArray requests;
    for (const auto& stopped : followUp.unsettledRequests())
        requests.add(statuslines::requestOf(stopped.request, nameForHolder(signatureStatus, stopped.uid)));
    if (requests.isEmpty())
        return;
    const auto notice = statuslines::unsettledAtQuit(requests);
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, notice.title, notice.text, "OK");
}
