#pragma once

#include "app/control/common/ShownViews.h"
#include "app/control/common/SignatureStatusLine.h"
#include "services/parser/DocumentCopy.h"
#include "services/values/AddressedPerson.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

struct AcceptedCopyEntry;

/**
    The controller's calls on the views, each skipped when the view does not
    exist (the controller runs without a window in tests and while the
    window is being built). Message thread only (but alertLater): worker
    jobs post their results there.
*/
namespace viewcalls
{
struct Buttons
{
    juce::StringArray ids;
    juce::Array<int> states;
    juce::StringArray tooltips;
};

// Tabbed view
void setTabStates(ShownViews& views, int envelope, int document, int third, int journal);
void setThirdTabCaption(ShownViews& views, const juce::String& caption);
/** The tab in front (0 Envelope, 1 Document, 2 the third, 3 Journal); -1 without the view. */
int getCurrentTab(ShownViews& views);
/**
    Shown 500 ms later, closed by itself after 3 s; from any thread (off the message thread without the views).
    whenShown, when given, runs on the message thread once the alert is on the screen.
*/
void alertLater(ShownViews& views, const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon,
                std::function<void()> whenShown = {});
/** The alerts alertLater was asked for that are not on the screen yet, in the whole program. Any thread. */
int alertsOnTheirWay();

// Envelope view
void setEnvelopeButtons(ShownViews& views, const Buttons& buttons);
/** With a tooltip, what the line leaves out; without, a line cut to its field is whole in its tooltip. */
void setEnvelopeInfo(ShownViews& views, const juce::String& text, const juce::String& tooltip = {});
void clearEnvelope(ShownViews& views);
void setDocState(ShownViews& views, int state, int blink);
void setReference(ShownViews& views, const std::u16string& text);
void setSubject(ShownViews& views, const std::u16string& text);
void setCreatedDate(ShownViews& views, const juce::String& text);
void setSealedDate(ShownViews& views, const juce::String& text);
void setRegisteredDate(ShownViews& views, const juce::String& text);
void setDocUid(ShownViews& views, const juce::String& text);
void setWarning(ShownViews& views, const juce::String& text);
/** The Envelope's warning line as it stands; empty without the view. */
juce::String getWarning(ShownViews& views);
void setEnvelopeReadOnly(ShownViews& views, bool readOnly);
bool isEnvelopeReadOnly(ShownViews& views);
void addEmptyParticipantRow(ShownViews& views);
/** With a copy: its sender (unless preparing), signatories and addressees. */
void showParticipants(ShownViews& views, const kvinterfaces::DocumentCopy& copy, bool withSender);
/** The participant rows of those who signed: the signers the check found valid (EnvelopeView::showSigners). */
void showEnvelopeSigners(ShownViews& views, const kvinterfaces::DocumentCopy::SignatoryList& signers);
/** The sender's row as the checked seal names the sender (EnvelopeView::showSender). */
void showSender(ShownViews& views, const juce::String& bannerText, const juce::String& name,
                const juce::String& secondLine);
juce::String getReference(ShownViews& views);
juce::String getSubject(ShownViews& views);
juce::String getDocUid(ShownViews& views);
std::vector<kvinterfaces::AddressedPerson> getParticipants(ShownViews& views, bool contractors);
bool isEnvelopeSource(ShownViews& views, juce::ChangeBroadcaster* source);

// Document view
void setDocButtons(ShownViews& views, const Buttons& buttons);
void setDocInfo(ShownViews& views, const juce::String& text);
void setDocReadOnly(ShownViews& views, bool readOnly);
bool isDocReadOnly(ShownViews& views);
bool isTextRenderingSource(juce::ChangeBroadcaster* source);
void showContent(ShownViews& views, const std::string& content);
void showText(ShownViews& views, const std::string& text, bool editable);
/** False when the Document view could not take the file (it has told the user why). */
bool importIntoDocView(ShownViews& views, const juce::String& path);
void newTextDocument(ShownViews& views);
void setImportButtonState(ShownViews& views, bool enabled);
void setOverlay(ShownViews& views, const juce::String& text, const juce::String& detail);
std::string getContentBytes(ShownViews& views);
juce::String getContentName(ShownViews& views);
juce::String getTitlePath(ShownViews& views);
void setTitlePath(ShownViews& views, const juce::String& path);
bool hasPdfContent(ShownViews& views);
bool hasTextContent(ShownViews& views);
void layOutDocView(ShownViews& views);

// Signatures view
void setSignatureButtons(ShownViews& views, const Buttons& buttons);
// Status and activity lines show one line: the first of the text, bounded (a cause may hold a whole error page).
void setSignatureInfo(ShownViews& views, const juce::String& text);
/**
    An outcome the holder is to read, about the document the portal names uid: it stays on the Signatures
    status line, the other lines beside it, until the holder acts or a newer outcome comes. The document shown
    (shownCopy, when given) names an outcome about itself as its envelope does.
*/
void keepSignatureOutcome(ShownViews& views, const juce::String& line, const juce::String& uid,
                          SignatureStatusLine::Weight weight = SignatureStatusLine::Weight::final,
                          const kvinterfaces::DocumentCopy* shownCopy = nullptr);
/** The holder acted: an outcome kept on the Signatures status line has been read and goes. */
void holderActedOnSignatureStatus(ShownViews& views);
void setActivity(ShownViews& views, const juce::String& text);
void setActivityBlinking(ShownViews& views, const juce::String& text);
/** True while the activity picture shows a wait (setActivityBlinking) that no result has ended. */
bool isActivityBusy(ShownViews& views);
void showIncomingDocs(ShownViews& views, bool withList);
/** Below the incoming list: the accepted documents whose copy is not in the folder (none: taken off). */
void showAcceptedCopies(ShownViews& views, const std::vector<AcceptedCopyEntry>& entries);
void showSignatures(ShownViews& views, bool withList);
/** The incoming document selected; without the Signatures view, selectedWithoutView. */
juce::String getSelectedDocUid(ShownViews& views, const juce::String& selectedWithoutView = {});

// Journal view
/** One line, as the Signatures view's status lines. */
void setJournalInfo(ShownViews& views, const juce::String& text);
/** The Journal's line as it shows now; empty without the view. */
juce::String journalInfo(ShownViews& views);
void setRefreshToggle(ShownViews& views, bool on);
/** Signers: those shown as having signed, the signatories whose signature the check found valid. */
void showProgress(ShownViews& views, std::shared_ptr<kvinterfaces::DocumentCopy> copy, bool monitoring,
                  const kvinterfaces::DocumentCopy::SignatoryList& signers);
/** The Journal's flow again with the signers of a check that ended. */
void showJournalSigners(ShownViews& views, const kvinterfaces::DocumentCopy::SignatoryList& signers);
} // namespace viewcalls
