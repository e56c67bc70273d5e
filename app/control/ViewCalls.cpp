#include "app/control/ViewCalls.h"

#include "app/control/AppController.h"
#include "app/control/ShownCause.h"
#include "app/text/WideText.h"
#include "services/parser/DocumentCopy.h"

#if __has_include("views/tabs/TabsView.h")
#include "views/tabs/TabsView.h"
#define TARNIL_HAS_TABS_VIEW 1
#endif
#if __has_include("views/envelope/EnvelopeView.h")
#include "views/envelope/EnvelopeView.h"
#define TARNIL_HAS_ENVELOPE_VIEW 1
#endif
#if __has_include("views/document/KvDocView.h")
#include "views/document/KvDocView.h"
#define TARNIL_HAS_DOC_VIEW 1
#endif
#if __has_include("views/document/TextRendering.h")
#include "views/document/TextRendering.h"
#define TARNIL_HAS_TEXT_RENDERING 1
#endif
#if __has_include("views/signatures/SignatureView.h")
#include "views/signatures/SignatureView.h"
#define TARNIL_HAS_SIGNATURE_VIEW 1
#endif
#if __has_include("views/journal/JournalView.h")
#include "views/journal/JournalView.h"
#define TARNIL_HAS_JOURNAL_VIEW 1
#endif

// Every view may be missing: the controller also runs without its window. The views are the message thread's.
#define WITH_VIEW(pointer)                                                                                             \
    auto* view = viewOnMessageThread(controller.pointer);                                                              \
    view != nullptr

namespace
{
template <class View> View* viewOnMessageThread(const juce::Component::SafePointer<View>& pointer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return pointer.getComponent();
}
} // namespace

namespace viewcalls
{
void setTabStates(AppController& controller, int envelope, int document, int third, int journal)
{
#ifdef TARNIL_HAS_TABS_VIEW
    if (WITH_VIEW(tabsView))
        view->setTabStates(envelope, document, third, journal);
#else
    juce::ignoreUnused(controller, envelope, document, third, journal);
#endif
}

void setThirdTabCaption(AppController& controller, const juce::String& caption)
{
#ifdef TARNIL_HAS_TABS_VIEW
    if (WITH_VIEW(tabsView))
        view->setThirdTabCaption(caption);
#else
    juce::ignoreUnused(controller, caption);
#endif
}

int getCurrentTab(AppController& controller)
{
#ifdef TARNIL_HAS_TABS_VIEW
    if (WITH_VIEW(tabsView))
        return view->getTabs().getCurrentTabIndex();
#else
    juce::ignoreUnused(controller);
#endif
    return -1;
}

void alertLater(AppController& controller, const juce::String& title, const juce::String& text,
                juce::MessageBoxIconType icon, std::function<void()> whenShown)
{
    // Off the message thread (a job's file write) the views are not read: the plain alert is posted.
#ifdef TARNIL_HAS_TABS_VIEW
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (WITH_VIEW(tabsView))
        {
            view->showAlertLater(widetext::toWide(title), widetext::toWide(text), icon, std::move(whenShown));
            return;
        }
    }
#else
    juce::ignoreUnused(controller);
#endif
    juce::MessageManager::callAsync(
        [title, text, icon, whenShown]
        {
            juce::Timer::callAfterDelay(500,
                                        [title, text, icon, whenShown]
                                        {
                                            juce::AlertWindow::showMessageBoxAsync(icon, title, text, "OK");
                                            if (whenShown)
                                                juce::MessageManager::callAsync(whenShown);
                                        });
        });
}

// Envelope view --------------------------------------------------------------

void setEnvelopeButtons(AppController& controller, const Buttons& buttons)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        view->setActionButtons(buttons.ids, buttons.states, buttons.tooltips);
#else
    juce::ignoreUnused(controller, buttons);
#endif
}

#ifdef TARNIL_HAS_ENVELOPE_VIEW
#define ENVELOPE_CALL(call)                                                                                            \
    if (WITH_VIEW(envelopeView))                                                                                       \
        view->call;
#else
#define ENVELOPE_CALL(call) juce::ignoreUnused(controller);
#endif

void setEnvelopeInfo(AppController& controller, const juce::String& text, const juce::String& tooltip)
{
    ENVELOPE_CALL(setInfoText(widetext::toWide(text), widetext::toWide(tooltip)))
    juce::ignoreUnused(text, tooltip);
}

void clearEnvelope(AppController& controller)
{
    ENVELOPE_CALL(clearEnvelope())
}

void setDocState(AppController& controller, int state, int blink)
{
    ENVELOPE_CALL(setDocState(state, blink))
    juce::ignoreUnused(state, blink);
}

void setReference(AppController& controller, const std::u16string& text)
{
    ENVELOPE_CALL(setReference(text))
    juce::ignoreUnused(text);
}

void setSubject(AppController& controller, const std::u16string& text)
{
    ENVELOPE_CALL(setSubject(text))
    juce::ignoreUnused(text);
}

void setCreatedDate(AppController& controller, const juce::String& text)
{
    ENVELOPE_CALL(setCreatedDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setSealedDate(AppController& controller, const juce::String& text)
{
    ENVELOPE_CALL(setSealedDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setRegisteredDate(AppController& controller, const juce::String& text)
{
    ENVELOPE_CALL(setRegisteredDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setDocUid(AppController& controller, const juce::String& text)
{
    ENVELOPE_CALL(setDocUid(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setWarning(AppController& controller, const juce::String& text)
{
    ENVELOPE_CALL(setWarning(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

juce::String getWarning(AppController& controller)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getWarning());
#endif
    juce::ignoreUnused(controller);
    return {};
}

void setEnvelopeReadOnly(AppController& controller, bool readOnly)
{
    ENVELOPE_CALL(setReadOnly(readOnly))
    juce::ignoreUnused(readOnly);
}

bool isEnvelopeReadOnly(AppController& controller)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return view->isReadOnly();
#else
    juce::ignoreUnused(controller);
#endif
    return false;
}

void addEmptyParticipantRow(AppController& controller)
{
    ENVELOPE_CALL(addEmptyParticipantRow())
}

void showParticipants(AppController& controller, const kvinterfaces::DocumentCopy& copy, bool withSender)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
    {
        if (withSender)
            view->showParticipants(widetext::wideToUtf8(copy.getSenderBannerIPV6()), copy.getSenderNameOnDocument(),
                                   copy.getSignatories(), copy.getAddressees());
        else
            view->showParticipants(std::string(), std::u16string(), kvinterfaces::DocumentCopy::SignatoryList(),
                                   copy.getAddressees());
    }
#else
    juce::ignoreUnused(controller, copy, withSender);
#endif
}

void showSender(AppController& controller, const juce::String& bannerText, const juce::String& name,
                const juce::String& secondLine)
{
    ENVELOPE_CALL(showSender(widetext::toWide(bannerText), widetext::toWide(name), widetext::toWide(secondLine)))
    juce::ignoreUnused(bannerText, name, secondLine);
}

void showEnvelopeSigners(AppController& controller, const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
    ENVELOPE_CALL(showSigners(signers))
    juce::ignoreUnused(signers);
}

juce::String getReference(AppController& controller)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getReference());
#else
    juce::ignoreUnused(controller);
#endif
    return {};
}

juce::String getSubject(AppController& controller)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getSubject());
#else
    juce::ignoreUnused(controller);
#endif
    return {};
}

juce::String getDocUid(AppController& controller)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getDocUid());
#else
    juce::ignoreUnused(controller);
#endif
    return {};
}

std::vector<kvinterfaces::AddressedPerson> getParticipants(AppController& controller, bool contractors)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return view->getParticipants(contractors);
#else
    juce::ignoreUnused(controller, contractors);
#endif
    return {};
}

bool isEnvelopeSource(AppController& controller, juce::ChangeBroadcaster* source)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    auto* view = controller.envelopeView.getComponent();
    return view != nullptr && source == static_cast<juce::ChangeBroadcaster*>(view);
#else
    juce::ignoreUnused(controller, source);
    return false;
#endif
}

// Document view --------------------------------------------------------------

#ifdef TARNIL_HAS_DOC_VIEW
#define DOC_CALL(call)                                                                                                 \
    if (WITH_VIEW(docView))                                                                                            \
        view->call;
#define DOC_RETURN(call)                                                                                               \
    if (WITH_VIEW(docView))                                                                                            \
        return view->call;
#else
#define DOC_CALL(call) juce::ignoreUnused(controller);
#define DOC_RETURN(call) juce::ignoreUnused(controller);
#endif

void setDocButtons(AppController& controller, const Buttons& buttons)
{
    DOC_CALL(setActionButtons(buttons.ids, buttons.states, buttons.tooltips))
    juce::ignoreUnused(buttons);
}

void setDocInfo(AppController& controller, const juce::String& text)
{
    DOC_CALL(setInfoText(text))
    juce::ignoreUnused(text);
}

void setDocReadOnly(AppController& controller, bool readOnly)
{
    DOC_CALL(setReadOnly(readOnly))
    juce::ignoreUnused(readOnly);
}

bool isDocReadOnly(AppController& controller)
{
    DOC_RETURN(isReadOnly())
    return true;
}

bool isTextRenderingSource(juce::ChangeBroadcaster* source)
{
#ifdef TARNIL_HAS_TEXT_RENDERING
    return dynamic_cast<TextRendering*>(source) != nullptr;
#else
    juce::ignoreUnused(source);
    return false;
#endif
}

void showContent(AppController& controller, const std::string& content)
{
    DOC_CALL(showContent(content))
    juce::ignoreUnused(content);
}

void showText(AppController& controller, const std::string& text, bool editable)
{
    DOC_CALL(showText(text, editable))
    juce::ignoreUnused(text, editable);
}

bool importIntoDocView(AppController& controller, const juce::String& path)
{
    DOC_RETURN(importFile(path))
    juce::ignoreUnused(path);
    return true;
}

void newTextDocument(AppController& controller)
{
    DOC_CALL(newTextDocument())
}

void setImportButtonState(AppController& controller, bool enabled)
{
    DOC_CALL(setImportButtonState(enabled))
    juce::ignoreUnused(enabled);
}

void setOverlay(AppController& controller, const juce::String& text, const juce::String& detail)
{
    DOC_CALL(setOverlay(text, detail))
    juce::ignoreUnused(text, detail);
}

std::string getContentBytes(AppController& controller)
{
    DOC_RETURN(getContentBytes())
    return {};
}

juce::String getContentName(AppController& controller)
{
    DOC_RETURN(getContentName())
    return {};
}

juce::String getTitlePath(AppController& controller)
{
    DOC_RETURN(getSourceFileName())
    return {};
}

void setTitlePath(AppController& controller, const juce::String& path)
{
    DOC_CALL(setTitlePath(path))
    juce::ignoreUnused(path);
}

bool hasPdfContent(AppController& controller)
{
    DOC_RETURN(hasPdfContent())
    return false;
}

bool hasTextContent(AppController& controller)
{
    DOC_RETURN(hasTextContent())
    return false;
}

void layOutDocView(AppController& controller)
{
    DOC_CALL(resized())
}

// Signatures view ------------------------------------------------------------

#ifdef TARNIL_HAS_SIGNATURE_VIEW
#define SIGNATURE_CALL(call)                                                                                           \
    if (WITH_VIEW(signatureView))                                                                                      \
        view->call;
#else
#define SIGNATURE_CALL(call) juce::ignoreUnused(controller);
#endif

void setSignatureButtons(AppController& controller, const Buttons& buttons)
{
    SIGNATURE_CALL(setActionButtons(buttons.ids, buttons.states, buttons.tooltips))
    juce::ignoreUnused(buttons);
}

namespace
{
/** Each part one line: the outcome and what goes beside it are shown together. */
const int statusLineLimit = 400;

void showSignatureStatus(AppController& controller, const juce::String& shown)
{
    SIGNATURE_CALL(setInfoText(showncause::lineOf(shown, statusLineLimit)))
    juce::ignoreUnused(shown);
}
} // namespace

void setSignatureInfo(AppController& controller, const juce::String& text)
{
    showSignatureStatus(controller, controller.getSignatureStatus().update(showncause::lineOf(text)));
}

void keepSignatureOutcome(AppController& controller, const juce::String& line, const juce::String& uid,
                          SignatureStatusLine::Weight weight)
{
    auto& status = controller.getSignatureStatus();
    // A signature's document is the one shown: named as its envelope is.
    if (const auto copy = controller.document.copy();
        copy != nullptr && status.nameOf(uid).isEmpty() && uid == controller.registeredNameOfShown())
        status.nameDocument(uid, widetext::toJuce(copy->getSenderReference()), widetext::toJuce(copy->getTitle()));
    showSignatureStatus(controller, status.keepOutcome(showncause::lineOf(line, statusLineLimit), uid, weight));
}

void holderActedOnSignatureStatus(AppController& controller)
{
    auto& status = controller.getSignatureStatus();
    if (status.holdsOutcome())
        showSignatureStatus(controller, status.holderActed());
}

void setActivity(AppController& controller, const juce::String& text)
{
    SIGNATURE_CALL(setActivity(showncause::lineOf(text)))
    juce::ignoreUnused(text);
}

void setActivityBlinking(AppController& controller, const juce::String& text)
{
    SIGNATURE_CALL(setActivityBlinking(showncause::lineOf(text)))
    juce::ignoreUnused(text);
}

bool isActivityBusy(AppController& controller)
{
#ifdef TARNIL_HAS_SIGNATURE_VIEW
    if (WITH_VIEW(signatureView))
        return view->isActivityBusy();
#else
    juce::ignoreUnused(controller);
#endif
    return false;
}

void showIncomingDocs(AppController& controller, bool withList)
{
    SIGNATURE_CALL(showIncomingDocs(withList ? controller.getIncoming().entries() : nullptr))
    juce::ignoreUnused(withList);
}

void showAcceptedCopies(AppController& controller, const std::vector<AcceptedCopyEntry>& entries)
{
    SIGNATURE_CALL(showAcceptedCopies(entries))
    juce::ignoreUnused(entries);
}

void showSignatures(AppController& controller, bool withList)
{
    SIGNATURE_CALL(showSignatures(withList ? controller.getSignatureList() : nullptr))
    juce::ignoreUnused(withList);
}

juce::String getSelectedDocUid(AppController& controller)
{
#ifdef TARNIL_HAS_SIGNATURE_VIEW
    if (WITH_VIEW(signatureView))
        return view->getSelectedDocUid();
#endif
    return controller.getIncoming().selectedUid;
}

// Journal view ---------------------------------------------------------------

void setJournalInfo(AppController& controller, const juce::String& text)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->setInfoText(showncause::lineOf(text));
#else
    juce::ignoreUnused(controller, text);
#endif
}

juce::String journalInfo(AppController& controller)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        return view->getInfoText();
#else
    juce::ignoreUnused(controller);
#endif
    return {};
}

void setRefreshToggle(AppController& controller, bool on)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->setRefreshToggle(on);
#else
    juce::ignoreUnused(controller, on);
#endif
}

void showProgress(AppController& controller, std::shared_ptr<kvinterfaces::DocumentCopy> copy, bool monitoring,
                  const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->showProgress(copy, monitoring, signers);
#else
    juce::ignoreUnused(controller, copy, monitoring, signers);
#endif
}

void showJournalSigners(AppController& controller, const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->showSigners(signers);
#else
    juce::ignoreUnused(controller, signers);
#endif
}
} // namespace viewcalls
