/*
 * Forwards the controller's calls to whichever views exist, so the controller reaches its window
 * only through these functions. A view's header is included only when it can be found, and each
 * call then does nothing, or answers a fixed default, when that view is absent from the build or
 * gone at run time. The per-view macros wrap WITH_VIEW, which reads a view's SafePointer on the
 * message thread and tests it for null. Signatures status lines go through the SignatureStatusLine
 * kept in ShownViews, and the view shows whatever that record answers. Alerts are counted from the
 * moment they are asked until they are shown.
 */
#include "app/control/common/ViewCalls.h"

#include "app/control/common/ShownCause.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"
#include "services/parser/DocumentCopy.h"

#include <atomic>

#if __has_include("views/tabs/TabsView.h")
#include "views/tabs/TabsView.h"
// Defined only when the header was found; the functions below test it to choose between the view
// call and ignoreUnused.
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
    auto* view = viewOnMessageThread(views.pointer);                                                                   \
    view != nullptr

namespace
{
// Asserts the message thread in debug builds; the SafePointer answers null once its component is
// deleted.
template <class View> View* viewOnMessageThread(const juce::Component::SafePointer<View>& pointer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return pointer.getComponent();
}
} // namespace

namespace viewcalls
{
void setTabStates(ShownViews& views, int envelope, int document, int third, int journal)
{
#ifdef TARNIL_HAS_TABS_VIEW
    // WITH_VIEW declares view inside the if's condition, so view exists only in this branch.
    if (WITH_VIEW(tabsView))
        view->setTabStates(envelope, document, third, journal);
#else
    // Without the tabs view every argument goes unused; ignoreUnused keeps that build free of
    // warnings.
    juce::ignoreUnused(views, envelope, document, third, journal);
#endif
}

void setThirdTabCaption(ShownViews& views, const juce::String& caption)
{
#ifdef TARNIL_HAS_TABS_VIEW
    if (WITH_VIEW(tabsView))
        view->setThirdTabCaption(caption);
#else
    juce::ignoreUnused(views, caption);
#endif
}

int getCurrentTab(ShownViews& views)
{
#ifdef TARNIL_HAS_TABS_VIEW
    if (WITH_VIEW(tabsView))
        return view->getTabs().getCurrentTabIndex();
#else
    juce::ignoreUnused(views);
#endif
    // Answers -1 when there is no tabs view: no tab is current.
    return -1;
}

namespace
{
std::atomic<int>& viewCallsAlertsOnTheirWay()
{
    // A function-local static, so the counter is made on first use from whichever thread asks
    // first; it is atomic because alerts may be asked off the message thread.
    static std::atomic<int> count { 0 };
    return count;
}
} // namespace

void alertLater(ShownViews& views, const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon,
                std::function<void()> whenShownAsked)
{
    // Counted until shown, so that whoever must read what was told can wait for it rather than for a span.
    ++viewCallsAlertsOnTheirWay();
    // The wrapper lowers the count however the alert ends up shown, then runs the caller's
    // callback if one was given.
    auto whenShown = [whenShownAsked = std::move(whenShownAsked)]
    {
        --viewCallsAlertsOnTheirWay();
        if (whenShownAsked)
            whenShownAsked();
    };
    // Off the message thread (a job's file write) the views are not read: the plain alert is posted.
#ifdef TARNIL_HAS_TABS_VIEW
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The views are read only on the message thread; a gone tabs view falls through to the
        // plain alert below.
        if (WITH_VIEW(tabsView))
        {
            // The tabs view takes over both the showing and the call to whenShown.
            view->showAlertLater(widetext::toWide(title), widetext::toWide(text), icon, std::move(whenShown));
            return;
        }
    }
#else
    juce::ignoreUnused(views);
#endif
    // The plain alert is posted to the message thread and shown 500 ms after it runs there.
    juce::MessageManager::callAsync(
        [title, text, icon, whenShown]
        {
            juce::Timer::callAfterDelay(500,
                                        [title, text, icon, whenShown]
                                        {
                                            juce::AlertWindow::showMessageBoxAsync(icon, title, text, "OK");
                                            // whenShown is posted after the box is opened, so the
                                            // count drops only once the alert is on the screen's
                                            // queue.
                                            juce::MessageManager::callAsync(whenShown);
                                        });
        });
}

int alertsOnTheirWay()
{
    // A snapshot: alerts asked after this read are not in it.
    return viewCallsAlertsOnTheirWay().load();
}

// Envelope view --------------------------------------------------------------

void setEnvelopeButtons(ShownViews& views, const Buttons& buttons)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        view->setActionButtons(buttons.ids, buttons.states, buttons.tooltips);
#else
    juce::ignoreUnused(views, buttons);
#endif
}

#ifdef TARNIL_HAS_ENVELOPE_VIEW
// ENVELOPE_CALL expands to a whole if statement with its own semicolon, so its uses are written
// without one.
#define ENVELOPE_CALL(call)                                                                                            \
    if (WITH_VIEW(envelopeView))                                                                                       \
        view->call;
#else
// This form marks only views as unused; each caller marks its own other arguments.
#define ENVELOPE_CALL(call) juce::ignoreUnused(views);
#endif

void setEnvelopeInfo(ShownViews& views, const juce::String& text, const juce::String& tooltip)
{
    // The text and tooltip are converted to wide text only when the view is there; the
    // ignoreUnused after it covers the build without the view.
    ENVELOPE_CALL(setInfoText(widetext::toWide(text), widetext::toWide(tooltip)))
    juce::ignoreUnused(text, tooltip);
}

void clearEnvelope(ShownViews& views)
{
    ENVELOPE_CALL(clearEnvelope())
}

void setDocState(ShownViews& views, int state, int blink)
{
    ENVELOPE_CALL(setDocState(state, blink))
    juce::ignoreUnused(state, blink);
}

void setReference(ShownViews& views, const std::u16string& text)
{
    ENVELOPE_CALL(setReference(text))
    juce::ignoreUnused(text);
}

void setSubject(ShownViews& views, const std::u16string& text)
{
    ENVELOPE_CALL(setSubject(text))
    juce::ignoreUnused(text);
}

void setCreatedDate(ShownViews& views, const juce::String& text)
{
    ENVELOPE_CALL(setCreatedDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setSealedDate(ShownViews& views, const juce::String& text)
{
    ENVELOPE_CALL(setSealedDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setRegisteredDate(ShownViews& views, const juce::String& text)
{
    ENVELOPE_CALL(setRegisteredDate(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setDocUid(ShownViews& views, const juce::String& text)
{
    ENVELOPE_CALL(setDocUid(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

void setWarning(ShownViews& views, const juce::String& text)
{
    ENVELOPE_CALL(setWarning(widetext::toWide(text)))
    juce::ignoreUnused(text);
}

juce::String getWarning(ShownViews& views)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getWarning());
#endif
    juce::ignoreUnused(views);
    // Empty when there is no envelope view.
    return {};
}

void setEnvelopeReadOnly(ShownViews& views, bool readOnly)
{
    ENVELOPE_CALL(setReadOnly(readOnly))
    juce::ignoreUnused(readOnly);
}

bool isEnvelopeReadOnly(ShownViews& views)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return view->isReadOnly();
#else
    juce::ignoreUnused(views);
#endif
    // No envelope view reads as editable.
    return false;
}

void addEmptyParticipantRow(ShownViews& views)
{
    ENVELOPE_CALL(addEmptyParticipantRow())
}

void showParticipants(ShownViews& views, const kvinterfaces::DocumentCopy& copy, bool withSender)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
    {
        // Without the sender, an empty banner, an empty name and no signatories are passed, so
        // only the addressees show.
        if (withSender)
            view->showParticipants(widetext::wideToUtf8(copy.getSenderBannerIPV6()), copy.getSenderNameOnDocument(),
                                   copy.getSignatories(), copy.getAddressees());
        else
            view->showParticipants(std::string(), std::u16string(), kvinterfaces::DocumentCopy::SignatoryList(),
                                   copy.getAddressees());
    }
#else
    juce::ignoreUnused(views, copy, withSender);
#endif
}

void showSender(ShownViews& views, const juce::String& bannerText, const juce::String& name,
                const juce::String& secondLine)
{
    ENVELOPE_CALL(showSender(widetext::toWide(bannerText), widetext::toWide(name), widetext::toWide(secondLine)))
    juce::ignoreUnused(bannerText, name, secondLine);
}

void showEnvelopeSigners(ShownViews& views, const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
    ENVELOPE_CALL(showSigners(signers))
    juce::ignoreUnused(signers);
}

juce::String getReference(ShownViews& views)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getReference());
#else
    juce::ignoreUnused(views);
#endif
    return {};
}

juce::String getSubject(ShownViews& views)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getSubject());
#else
    juce::ignoreUnused(views);
#endif
    return {};
}

juce::String getDocUid(ShownViews& views)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return widetext::toJuce(view->getDocUid());
#else
    juce::ignoreUnused(views);
#endif
    return {};
}

std::vector<kvinterfaces::AddressedPerson> getParticipants(ShownViews& views, bool contractors)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    if (WITH_VIEW(envelopeView))
        return view->getParticipants(contractors);
#else
    juce::ignoreUnused(views, contractors);
#endif
    return {};
}

bool isEnvelopeSource(ShownViews& views, juce::ChangeBroadcaster* source)
{
#ifdef TARNIL_HAS_ENVELOPE_VIEW
    // Read straight from the SafePointer, without the message-thread assertion that WITH_VIEW
    // makes.
    auto* view = views.envelopeView.getComponent();
    // Both sides are compared as ChangeBroadcaster pointers, so the cast finds the broadcaster
    // base inside the view.
    return view != nullptr && source == static_cast<juce::ChangeBroadcaster*>(view);
#else
    juce::ignoreUnused(views, source);
    return false;
#endif
}

// Document view --------------------------------------------------------------

#ifdef TARNIL_HAS_DOC_VIEW
#define DOC_CALL(call)                                                                                                 \
    if (WITH_VIEW(docView))                                                                                            \
        view->call;
// DOC_RETURN returns the view's answer only when the view is there; otherwise control falls
// through to the caller's own default.
#define DOC_RETURN(call)                                                                                               \
    if (WITH_VIEW(docView))                                                                                            \
        return view->call;
#else
#define DOC_CALL(call) juce::ignoreUnused(views);
#define DOC_RETURN(call) juce::ignoreUnused(views);
#endif

void setDocButtons(ShownViews& views, const Buttons& buttons)
{
    DOC_CALL(setActionButtons(buttons.ids, buttons.states, buttons.tooltips))
    juce::ignoreUnused(buttons);
}

void setDocInfo(ShownViews& views, const juce::String& text)
{
    DOC_CALL(setInfoText(text))
    juce::ignoreUnused(text);
}

void setDocReadOnly(ShownViews& views, bool readOnly)
{
    DOC_CALL(setReadOnly(readOnly))
    juce::ignoreUnused(readOnly);
}

bool isDocReadOnly(ShownViews& views)
{
    // No document view reads as read-only, the opposite of isEnvelopeReadOnly's default.
    DOC_RETURN(isReadOnly())
    return true;
}

bool isTextRenderingSource(juce::ChangeBroadcaster* source)
{
#ifdef TARNIL_HAS_TEXT_RENDERING
    // Any TextRendering broadcaster matches, whichever view it belongs to.
    return dynamic_cast<TextRendering*>(source) != nullptr;
#else
    juce::ignoreUnused(source);
    return false;
#endif
}

void showContent(ShownViews& views, const std::string& content)
{
    DOC_CALL(showContent(content))
    juce::ignoreUnused(content);
}

void showText(ShownViews& views, const std::string& text, bool editable)
{
    DOC_CALL(showText(text, editable))
    juce::ignoreUnused(text, editable);
}

bool importIntoDocView(ShownViews& views, const juce::String& path)
{
    DOC_RETURN(importFile(path))
    juce::ignoreUnused(path);
    // With no document view, the import counts as done.
    return true;
}

void newTextDocument(ShownViews& views)
{
    DOC_CALL(newTextDocument())
}

void setImportButtonState(ShownViews& views, bool enabled)
{
    DOC_CALL(setImportButtonState(enabled))
    juce::ignoreUnused(enabled);
}

void setOverlay(ShownViews& views, const juce::String& text, const juce::String& detail)
{
    DOC_CALL(setOverlay(text, detail))
    juce::ignoreUnused(text, detail);
}

std::string getContentBytes(ShownViews& views)
{
    // Empty bytes when there is no document view.
    DOC_RETURN(getContentBytes())
    return {};
}

juce::String getContentName(ShownViews& views)
{
    DOC_RETURN(getContentName())
    return {};
}

juce::String getTitlePath(ShownViews& views)
{
    DOC_RETURN(getSourceFileName())
    return {};
}

void setTitlePath(ShownViews& views, const juce::String& path)
{
    DOC_CALL(setTitlePath(path))
    juce::ignoreUnused(path);
}

bool hasPdfContent(ShownViews& views)
{
    DOC_RETURN(hasPdfContent())
    return false;
}

bool hasTextContent(ShownViews& views)
{
    DOC_RETURN(hasTextContent())
    return false;
}

void layOutDocView(ShownViews& views)
{
    // Calls resized directly to lay the view out again.
    DOC_CALL(resized())
}

// Signatures view ------------------------------------------------------------

#ifdef TARNIL_HAS_SIGNATURE_VIEW
#define SIGNATURE_CALL(call)                                                                                           \
    if (WITH_VIEW(signatureView))                                                                                      \
        view->call;
#else
#define SIGNATURE_CALL(call) juce::ignoreUnused(views);
#endif

void setSignatureButtons(ShownViews& views, const Buttons& buttons)
{
    SIGNATURE_CALL(setActionButtons(buttons.ids, buttons.states, buttons.tooltips))
    juce::ignoreUnused(buttons);
}

namespace
{
/** Each part one line: the outcome and what goes beside it are shown together. */
const int statusLineLimit = 400;

// Every status line sent to the Signatures view passes through here, shaped by showncause::lineOf
// with statusLineLimit.
void showSignatureStatus(ShownViews& views, const juce::String& shown)
{
    SIGNATURE_CALL(setInfoText(showncause::lineOf(shown, statusLineLimit)))
    juce::ignoreUnused(shown);
}
} // namespace

void setSignatureInfo(ShownViews& views, const juce::String& text)
{
    // The line goes through the status record first, so a kept outcome still leads what is shown
    // and this line goes beside it.
    showSignatureStatus(views, views.signatureStatus.update(showncause::lineOf(text)));
}

void keepSignatureOutcome(ShownViews& views, const juce::String& line, const juce::String& uid,
                          SignatureStatusLine::Weight weight, const kvinterfaces::DocumentCopy* shownCopy)
{
    // The shown copy names the document only when uid has no name yet and equals the copy's
    // registered name; keepOutcome then puts that name in place of the uid.
    auto& status = views.signatureStatus;
    // A signature's document is the one shown: named as its envelope is.
    if (shownCopy != nullptr && status.nameOf(uid).isEmpty() && uid == portaloutcome::registeredName(*shownCopy))
        status.nameDocument(uid, widetext::toJuce(shownCopy->getSenderReference()),
                            widetext::toJuce(shownCopy->getTitle()));
    // The line is shaped to the limit before keepOutcome, so the uid is replaced in the shaped
    // text.
    showSignatureStatus(views, status.keepOutcome(showncause::lineOf(line, statusLineLimit), uid, weight));
}

void holderActedOnSignatureStatus(ShownViews& views)
{
    auto& status = views.signatureStatus;
    // With no outcome kept nothing is redrawn, and the shown line stays as it is.
    if (status.holdsOutcome())
        showSignatureStatus(views, status.holderActed());
}

void setActivity(ShownViews& views, const juce::String& text)
{
    // The activity line skips the status record and is shaped without the status limit.
    SIGNATURE_CALL(setActivity(showncause::lineOf(text)))
    juce::ignoreUnused(text);
}

void setActivityBlinking(ShownViews& views, const juce::String& text)
{
    SIGNATURE_CALL(setActivityBlinking(showncause::lineOf(text)))
    juce::ignoreUnused(text);
}

bool isActivityBusy(ShownViews& views)
{
#ifdef TARNIL_HAS_SIGNATURE_VIEW
    if (WITH_VIEW(signatureView))
        return view->isActivityBusy();
#else
    juce::ignoreUnused(views);
#endif
    // No view is never busy.
    return false;
}

void showIncomingDocs(ShownViews& views, bool withList)
{
    // withList false passes null to the view, as do incoming rows that are not set yet.
    SIGNATURE_CALL(showIncomingDocs(withList ? views.incomingRows : nullptr))
    juce::ignoreUnused(withList);
}

void showAcceptedCopies(ShownViews& views, const std::vector<AcceptedCopyEntry>& entries)
{
    SIGNATURE_CALL(showAcceptedCopies(entries))
    juce::ignoreUnused(entries);
}

void showSignatures(ShownViews& views, bool withList)
{
    // The list is lent by pointer; ShownViews keeps owning its rows.
    SIGNATURE_CALL(showSignatures(withList ? &views.signatureList : nullptr))
    juce::ignoreUnused(withList);
}

juce::String getSelectedDocUid(ShownViews& views, const juce::String& selectedWithoutView)
{
#ifdef TARNIL_HAS_SIGNATURE_VIEW
    if (WITH_VIEW(signatureView))
        return view->getSelectedDocUid();
#endif
    // Without a signatures view, the caller's own selection stands.
    return selectedWithoutView;
}

// Journal view ---------------------------------------------------------------

void setJournalInfo(ShownViews& views, const juce::String& text)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->setInfoText(showncause::lineOf(text));
#else
    juce::ignoreUnused(views, text);
#endif
}

juce::String journalInfo(ShownViews& views)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        return view->getInfoText();
#else
    juce::ignoreUnused(views);
#endif
    // Empty when there is no journal view.
    return {};
}

void setRefreshToggle(ShownViews& views, bool on)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->setRefreshToggle(on);
#else
    juce::ignoreUnused(views, on);
#endif
}

void showProgress(ShownViews& views, std::shared_ptr<kvinterfaces::DocumentCopy> copy, bool monitoring,
                  const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->showProgress(copy, monitoring, signers);
#else
    juce::ignoreUnused(views, copy, monitoring, signers);
#endif
}

void showJournalSigners(ShownViews& views, const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
#ifdef TARNIL_HAS_JOURNAL_VIEW
    if (WITH_VIEW(journalView))
        view->showSigners(signers);
#else
    juce::ignoreUnused(views, signers);
#endif
}
} // namespace viewcalls
