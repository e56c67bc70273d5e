#pragma once

#include "app/control/SignatureStatusLine.h"
#include "services/parser/DocumentCopy.h"
#include "services/values/AddressedPerson.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class AppController;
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
void setTabStates(AppController& controller, int envelope, int document, int third, int journal);
void setThirdTabCaption(AppController& controller, const juce::String& caption);
/** The tab in front (0 Envelope, 1 Document, 2 the third, 3 Journal); -1 without the view. */
int getCurrentTab(AppController& controller);
/**
    Shown 500 ms later, closed by itself after 3 s; from any thread (off the message thread without the views).
    whenShown, when given, runs on the message thread once the alert is on the screen.
*/
void alertLater(AppController& controller, const juce::String& title, const juce::String& text,
                juce::MessageBoxIconType icon, std::function<void()> whenShown = {});

// Envelope view
void setEnvelopeButtons(AppController& controller, const Buttons& buttons);
/** With a tooltip, what the line leaves out; without, a line cut to its field is whole in its tooltip. */
void setEnvelopeInfo(AppController& controller, const juce::String& text, const juce::String& tooltip = {});
void clearEnvelope(AppController& controller);
void setDocState(AppController& controller, int state, int blink);
void setReference(AppController& controller, const std::u16string& text);
void setSubject(AppController& controller, const std::u16string& text);
void setCreatedDate(AppController& controller, const juce::String& text);
void setSealedDate(AppController& controller, const juce::String& text);
void setRegisteredDate(AppController& controller, const juce::String& text);
void setDocUid(AppController& controller, const juce::String& text);
void setWarning(AppController& controller, const juce::String& text);
/** The Envelope's warning line as it stands; empty without the view. */
juce::String getWarning(AppController& controller);
void setEnvelopeReadOnly(AppController& controller, bool readOnly);
bool isEnvelopeReadOnly(AppController& controller);
void addEmptyParticipantRow(AppController& controller);
/** With a copy: its sender (unless preparing), signatories and addressees. */
void showParticipants(AppController& controller, const kvinterfaces::DocumentCopy& copy, bool withSender);
/** The participant rows of those who signed: the signers the check found valid (EnvelopeView::showSigners). */
void showEnvelopeSigners(AppController& controller, const kvinterfaces::DocumentCopy::SignatoryList& signers);
/** The sender's row as the checked seal names the sender (EnvelopeView::showSender). */
void showSender(AppController& controller, const juce::String& bannerText, const juce::String& name,
                const juce::String& secondLine);
juce::String getReference(AppController& controller);
juce::String getSubject(AppController& controller);
juce::String getDocUid(AppController& controller);
std::vector<kvinterfaces::AddressedPerson> getParticipants(AppController& controller, bool contractors);
bool isEnvelopeSource(AppController& controller, juce::ChangeBroadcaster* source);

// Document view
void setDocButtons(AppController& controller, const Buttons& buttons);
void setDocInfo(AppController& controller, const juce::String& text);
void setDocReadOnly(AppController& controller, bool readOnly);
bool isDocReadOnly(AppController& controller);
bool isTextRenderingSource(juce::ChangeBroadcaster* source);
void showContent(AppController& controller, const std::string& content);
void showText(AppController& controller, const std::string& text, bool editable);
/** False when the Document view could not take the file (it has told the user why). */
bool importIntoDocView(AppController& controller, const juce::String& path);
void newTextDocument(AppController& controller);
void setImportButtonState(AppController& controller, bool enabled);
void setOverlay(AppController& controller, const juce::String& text, const juce::String& detail);
std::string getContentBytes(AppController& controller);
juce::String getContentName(AppController& controller);
juce::String getTitlePath(AppController& controller);
void setTitlePath(AppController& controller, const juce::String& path);
bool hasPdfContent(AppController& controller);
bool hasTextContent(AppController& controller);
void layOutDocView(AppController& controller);

// Signatures view
void setSignatureButtons(AppController& controller, const Buttons& buttons);
// Status and activity lines show one line: the first of the text, bounded (a cause may hold a whole error page).
void setSignatureInfo(AppController& controller, const juce::String& text);
/**
    An outcome the holder is to read, about the document the portal names uid: it stays on the Signatures
    status line, the other lines beside it, until the holder acts or a newer outcome comes.
*/
void keepSignatureOutcome(AppController& controller, const juce::String& line, const juce::String& uid,
                          SignatureStatusLine::Weight weight = SignatureStatusLine::Weight::final);
/** The holder acted: an outcome kept on the Signatures status line has been read and goes. */
void holderActedOnSignatureStatus(AppController& controller);
void setActivity(AppController& controller, const juce::String& text);
void setActivityBlinking(AppController& controller, const juce::String& text);
/** True while the activity picture shows a wait (setActivityBlinking) that no result has ended. */
bool isActivityBusy(AppController& controller);
void showIncomingDocs(AppController& controller, bool withList);
/** Below the incoming list: the accepted documents whose copy is not in the folder (none: taken off). */
void showAcceptedCopies(AppController& controller, const std::vector<AcceptedCopyEntry>& entries);
void showSignatures(AppController& controller, bool withList);
juce::String getSelectedDocUid(AppController& controller);

// Journal view
/** One line, as the Signatures view's status lines. */
void setJournalInfo(AppController& controller, const juce::String& text);
/** The Journal's line as it shows now; empty without the view. */
juce::String journalInfo(AppController& controller);
void setRefreshToggle(AppController& controller, bool on);
/** Signers: those shown as having signed, the signatories whose signature the check found valid. */
void showProgress(AppController& controller, std::shared_ptr<kvinterfaces::DocumentCopy> copy, bool monitoring,
                  const kvinterfaces::DocumentCopy::SignatoryList& signers);
/** The Journal's flow again with the signers of a check that ended. */
void showJournalSigners(AppController& controller, const kvinterfaces::DocumentCopy::SignatoryList& signers);
} // namespace viewcalls
