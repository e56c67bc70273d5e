/*
 * Seals the shown document, optionally signing it first, then writes it to its file and starts its
 * sending. An unsaved document is saved first, then the holder chooses how to go on. The chosen
 * operation runs through the card gate and reports a status string. Only a status starting with
 * "OK:" lets the sealed text replace the file and switch the views to the sealed document's state,
 * with sending armed last.
 */
#include "app/control/AppController.h"
#include "app/control/GatedOperations.h"

#include "app/control/ControllerTimers.h"
#include "app/control/common/FailureAdvice.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "model/base/BinaryFile.h"
#include "services/parser/DocumentCopy.h"
#include "views/look/ProgramDialogs.h"

#include <exception>

void AppController::sealAndSend()
{
    // If the save fails, nothing is sealed and no question is asked.
    if (document.isUnsaved() && !saveDocumentReporting())
        return;

    using programdialogs::QuestionButton;
    const juce::KeyPress returnKey(juce::KeyPress::returnKey);
    const juce::KeyPress escapeKey(juce::KeyPress::escapeKey);
    // The answer is the button's number: 2 is sign and seal, 1 is seal only, 0 is cancel. An
    // invited document is offered all three; any other is offered only Seal or Cancel, so it never
    // yields 2.
    const int result =
        document.isInvited()
            ? programdialogs::ask(TRANS("Sign and seal the Document"),
                                  TRANS("Would you like to sign the document before sending?\n(signing is "
                                        "optional, sealing is compulsory,\n transmission is automatic)"),
                                  juce::MessageBoxIconType::InfoIcon,
                                  { QuestionButton { TRANS("Sign and Seal"), 2, returnKey },
                                    QuestionButton { TRANS("Seal only"), 1, escapeKey },
                                    QuestionButton { TRANS("Cancel"), 0 } })
            : programdialogs::ask(
                  TRANS("Seal the Document"),
                  views.signatureList.size() > 0
                      ? TRANS("The seal binds the contract for the delivery of this document by "
                              "Kavro with an obligation of result")
                      : TRANS("The seal makes the document definitive and binds the contract for "
                              "the delivery of this document by Kavro with an obligation of result"),
                  juce::MessageBoxIconType::InfoIcon,
                  { QuestionButton { TRANS("Seal"), 1, escapeKey }, QuestionButton { TRANS("Cancel"), 0 } });
    if (result == 0)
        return;
    // The envelope is locked before the operation runs, so it cannot change while the card is
    // used.
    viewcalls::setEnvelopeReadOnly(views, true);
    juce::String status;
    // The operation fills status, which stays empty when it reports nothing.
    runCardGatedOperation(result == 2 ? &gatedoperations::signAndSeal : &gatedoperations::seal, *this, status);
    // An empty status or a cancelled one returns with no alert, and the envelope stays read-only.
    if (!status.startsWith("OK:"))
    {
        // A request the holder stopped (the signature of sign and seal) is no failure.
        if (status.isNotEmpty() && failureadvice::kindOf(status) != failureadvice::Kind::cancelled)
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                failureadvice::alertMessage(TRANS("Document cannot be sealed:\n"), status), "OK");
        return;
    }

    const auto path = document.path();
    try
    {
        // document.text() now holds the sealed text, which overwrites the file at the document's
        // own path.
        kvutils::writeBinaryFile(path.toStdString(), document.text());
    }
    catch (const std::exception& failure)
    {
        // The former file is kept: the sealed document still lives in memory and nothing is sent.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                               TRANS("Sealed Document fails to be saved:\n") + showncause::of(failure) +
                                                   TRANS("\nTransmission aborted!"),
                                               "OK");
        return;
    }
    // Cleared only once the write has succeeded.
    document.setUnsaved(false);

    displayDocument();
    // The content is now the sealed document's, no longer a new text or an import.
    viewcalls::setDocInfo(views, "[" + displayName + "]");
    viewcalls::setEnvelopeReadOnly(views, true);
    viewcalls::setTabStates(views, 2, 1, 1, -1);
    sending.showOnItsWay(path);
    viewcalls::setSignatureButtons(views, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
    // For example, a count of 1 gives "1 signature" and a count of 3 gives "3 signatures".
    const int count = views.signatureList.size();
    viewcalls::setThirdTabCaption(views,
                                  juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures")));
    // Sending is armed only after the file is written and the views show the sealed state.
    sending.arm();
    viewcalls::setDocState(views, 2, 7);
}
