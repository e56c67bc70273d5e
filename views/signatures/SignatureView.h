#pragma once

#include "views/buttons/MultiImageButton.h"
#include "views/signatures/AcceptedCopyEntry.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AcceptedCopiesPanel;
class AppController;

/**
    The third tab: either the signatures of the open document or the
    documents that the portal holds for the card holder, under three action
    buttons, a status line with a refresh button and an activity picture.
    Beside the incoming documents, below them, the documents the holder
    accepted whose copy is not in the folder yet (AcceptedCopiesPanel).
    It calls no service: its buttons post CLICK action messages to the
    controller, which drives it through the setters below.

    The setters may be called from any thread: each holds the message-manager
    lock for its whole body. getSelectedDocUid and the button handling
    belong to the message thread.
*/
class SignatureView : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    /** Registers with the controller as its Signatures view and posts its messages to it. */
    explicit SignatureView(AppController& controller);
    ~SignatureView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // Setters for the controller: any thread.
    /** Activity picture at rest and hidden; the activity line shows the text. */
    void setActivity(const juce::String& text);
    /** Activity picture shown, alternating its two busy frames every 400 ms. */
    void setActivityBlinking(const juce::String& text);
    /** True from setActivityBlinking until setActivity. */
    bool isActivityBusy() const { return activityState != nullptr && activityState->isVisible(); }
    /** Shows the signature list (null or empty: takes every list off the view). */
    void showSignatures(SignatureList* list);
    /** Shows the incoming list and clears the selection (null or empty: takes every list off the view). */
    void showIncomingDocs(IncomingDocumentList* list);
    /**
        Shows the accepted documents whose copy is not in the folder below the incoming list (empty: takes them
        off). A row's "Ask the portal again" posts actionmessage::askAgain with its uid.
    */
    void showAcceptedCopies(const AcceptedCopyList& entries);
    /**
        Entry k of each list concerns action button k: an id becomes the
        button's name and, translated, its text; a state below 0 hides it, 0
        greys it, above 0 enables it (a missing state hides it); every
        tooltip is cleared, then set from the tooltip list.
    */
    void setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                          const juce::StringArray& tooltips);
    /** The status line; a text too long for it shows its start, its end cut off (the whole in the tooltip). */
    void setInfoText(const juce::String& text);

    /** The UID of the incoming document last pressed on; message thread. */
    juce::String getSelectedDocUid() const { return selectedDocUid; }

    /** Written by the incoming rows' listener when the user presses on a row. */
    juce::String selectedDocUid;

private:
    void deleteListBoxes();
    /** Shows as much of the status line's text as its width holds. */
    void showFittedInfo();

    AppController* controller;
    juce::Component::SafePointer<juce::ListBox> signatures;
    juce::Component::SafePointer<juce::ListBox> incomingDocs;
    std::unique_ptr<AcceptedCopiesPanel> acceptedCopies;

    std::unique_ptr<juce::TextEditor> infoText;
    /** The status line's whole text. */
    juce::String fullInfoText;
    std::unique_ptr<juce::TextButton> acceptButton;
    std::unique_ptr<juce::TextButton> refuseButton;
    std::unique_ptr<juce::TextButton> skipButton;
    std::unique_ptr<juce::Label> activityLabel;
    std::unique_ptr<juce::Label> infoChip;
    std::unique_ptr<juce::TextButton> refreshButton;
    std::unique_ptr<juce::MultiImageButton> activityState;

    JUCE_DECLARE_NON_COPYABLE(SignatureView)
};
