#include "app/control/GatedOperations.h"

#include "app/control/AppController.h"

#include "app/control/common/FailureAdvice.h"
#include "app/control/common/PortalCallWindow.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "app/text/WideText.h"
#include "model/base/LargeBuffer.h"
#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "model/document/AcceptRefuseContainer.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/interfaces/ISignerSupportService.h"

#include <exception>

namespace
{
/**
    Why Open failed, as the user is told: a key that does not decrypt (the card's or the content's cipher failed)
    and a key made for another document say the same, so that a forged token learns nothing from the answer.
*/
juce::String openFailureText(const std::exception& failure)
{
    const auto* modelFailure = dynamic_cast<const kvdoc::keException*>(&failure);
    const int code = modelFailure != nullptr ? modelFailure->getCode() : 0;
    if (code == 305 || code == 306 || code == 605)
        return TRANS("your key does not open this document");
    return showncause::of(failure);
}

juce::String formatCount(const char* key, std::size_t count)
{
    return widetext::fromUtf8(kvutils::format(TRANS(key).toRawUTF8(), int(count)));
}
} // namespace

namespace gatedoperations
{

std::string answerListing(const juce::String& uid)
{
    return "____________\n[" + uid.toStdString() + "] -----------\n_____________\n";
}

void open(AppController& controller, juce::String& status)
{
    auto text = controller.document.text();
    if (text.size() < 10)
    {
        status = TRANS("ERROR: 'Open' Logic failure - document data not initialized");
        return;
    }
    // The flags and the content describe the opened document: they change only once the service succeeded.
    bool tokenFetched = true, invitedOut = true, lastOut = true, preparingOut = true;
    try
    {
        std::string content;
        std::u16string token;
        std::string returned;
        // Opening fetches the holder's token from the portal.
        PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                              [&]
                              {
                                  returned = controller.services.signer->openDocument(
                                      text, content, tokenFetched, invitedOut, lastOut, preparingOut, token);
                              });
        if (tokenFetched)
            controller.document.setText(returned);
        // The document as returned (copied in above, or unused) is done with: kept, its pages take the next
        // operation's document rather than fresh ones. It holds the stored form only, nothing in the clear.
        kvdoc::keepForReuse(std::move(returned));
        controller.document.setContent(content);
        controller.document.setUnsaved(controller.document.isUnsaved() || tokenFetched);
        controller.document.setInvited(invitedOut);
        controller.document.setLastSignatory(lastOut);
        controller.document.setPreparing(preparingOut);
        status = formatCount("OK: decrypted [%d] bytes", content.size());
    }
    catch (const std::exception& failure)
    {
        status = TRANS("ERROR: ") + openFailureText(failure);
    }
}

std::string gatedOperationSignBehindWindow(AppController& controller, const std::string& content, bool& changed)
{
    const auto text = controller.document.text();
    const auto comment = widetext::toWide(TRANS("consent on content"));
    std::string returned;
    // A registered document is signed at the portal: the window goes on answering while it does.
    PortalCallWindow::run(TRANS("... connecting to server and sending your signature ..."),
                          [&] {
                              returned = controller.services.signer->signMainDocument(text, content, comment, 0,
                                                                                      changed, {}, {}, {}, {});
                          });
    return returned;
}

void sign(AppController& controller, juce::String& status)
{
    try
    {
        bool changed = true;
        const auto content = controller.document.content();
        auto returned = gatedOperationSignBehindWindow(controller, content, changed);
        if (changed)
        {
            controller.document.setText(returned);
            controller.document.setUnsaved(true);
        }
        // Copied in above: kept for the next operation's document, as after an open.
        kvdoc::keepForReuse(std::move(returned));
        controller.document.setInvited(false);
        controller.document.setLastSignatory(false);
        status = formatCount("OK: signed [%d] bytes", content.size());
    }
    catch (const std::exception& failure)
    {
        status = TRANS("ERROR: ") + showncause::of(failure);
    }
}

void gatedOperationAnswerIncoming(AppController& controller, juce::String& status, bool accept)
{
    const auto uid = controller.getIncoming().selectedUid;
    if (uid.isEmpty())
    {
        status = accept ? TRANS("ERROR: 'Accept' Logic failure - selected document UID not available")
                        : TRANS("ERROR: 'Refuse' Logic failure - selected document UID not available");
        return;
    }
    try
    {
        auto store = controller.services.factory->getIncomingDocumentStore();
        const auto listing = answerListing(uid);
        const kvdoc::AcceptRefuseContainer answer(accept ? "ACCEPT" : "REFUSE", listing);
        std::string bytes;
        answer.serialize(bytes);
        // Remembered before it leaves: from here on the portal may take the accept, whatever becomes of the reply.
        // Unremembered, a copy whose reply or fetch is lost would be out of reach after a restart: it does not leave.
        // With the words it was listed under, so that the holder knows it by them until its copy is written.
        if (accept)
            controller.getIncoming().rememberAcceptedRow(uid);
        const auto words = controller.getIncoming().acceptedWords(uid);
        auto why = AcceptanceLedger::LoadVerdict::failed;
        if (accept && !controller.followUp.acceptances().accepted(controller.getCardHolder().getUserId(), uid, &why,
                                                                  words.has_value() ? &*words : nullptr))
        {
            status = failureadvice::selfAdvised(controller.followUp.acceptances().acceptRefusal(why));
            return;
        }
        // A failure is reported by the call's own error, not the process-wide last one.
        PortalCallWindow::run(accept ? TRANS("... connecting to server and sending your acceptance ...")
                                     : TRANS("... connecting to server and sending your refusal ..."),
                              [&]
                              {
                                  if (accept)
                                      store->acceptDocument(bytes);
                                  else
                                      store->refuseDocument(bytes);
                              });
        status = "OK:" + widetext::fromUtf8(listing);
    }
    catch (const std::exception& failure)
    {
        status = "ERROR: " + showncause::of(failure);
    }
}

void accept(AppController& controller, juce::String& status)
{
    gatedOperationAnswerIncoming(controller, status, true);
}

void refuse(AppController& controller, juce::String& status)
{
    gatedOperationAnswerIncoming(controller, status, false);
}

void gatedOperationSealWith(AppController& controller)
{
    const bool fileRendering = !viewcalls::hasPdfContent(controller.views) &&
                               !viewcalls::hasTextContent(controller.views) &&
                               viewcalls::getContentName(controller.views).isNotEmpty();
    const auto contentName = fileRendering ? "file:" + viewcalls::getContentName(controller.views) : juce::String();
    const auto sealed = controller.services.signer->sealDocument(
        controller.document.text(), widetext::toWide(viewcalls::getReference(controller.views)), 0,
        widetext::toWide(viewcalls::getSubject(controller.views)), widetext::toWide(contentName), {});
    controller.document.setText(sealed);
    controller.document.setUnsaved(true);
}

void seal(AppController& controller, juce::String& status)
{
    try
    {
        gatedOperationSealWith(controller);
        status = "OK: sealed";
    }
    catch (const std::exception& failure)
    {
        status = "ERROR: " + showncause::of(failure);
    }
}

void signAndSeal(AppController& controller, juce::String& status)
{
    try
    {
        bool changed = false;
        const auto returned = gatedOperationSignBehindWindow(controller, controller.document.content(), changed);
        if (changed)
        {
            controller.document.setUnsaved(true);
            controller.document.setText(returned);
        }
        controller.document.setInvited(false);
        controller.document.setLastSignatory(false);
        gatedOperationSealWith(controller);
        status = "OK: signed & sealed";
    }
    catch (const std::exception& failure)
    {
        status = "ERROR: " + showncause::of(failure);
    }
}
} // namespace gatedoperations

void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status)
{
    controller.cardGate.run([operation, &controller](juce::String& filled) { operation(controller, filled); }, status);
}
