#pragma once

#include "services/parser/DocumentCopy.h"
#include "services/values/AddressedPerson.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class AppController;
class PersonSelectionPopUp;
namespace juce
{
class MultiImageButton;
}
namespace kvcomm
{
class CommsManager;
}
namespace kvservice
{
class DirectoryService;
}

/**
    The first tab: shows and edits the envelope of the open document
    (reference, subject, participants, dates, DocUID, state picture, warning
    and information lines). Its buttons post CLICK action messages; edits
    post change messages, upon which the controller records the document as
    modified. The setters may be called from any thread (each holds the
    message-manager lock); the accessors belong to the message thread.

    The view owns the directory service through which its participant
    fields look persons up in the portal's directory.
*/
class EnvelopeView : public juce::Component,
                     public juce::ActionBroadcaster,
                     public juce::ChangeBroadcaster,
                     public juce::TextEditor::Listener,
                     public juce::KeyListener,
                     public juce::Button::Listener
{
public:
    struct ParticipantRow;

    /** Registers with the controller (when there is one) and looks persons up over its comms manager. */
    explicit EnvelopeView(AppController* controller);
    /** As above, but the look-ups go over the given comms manager. */
    EnvelopeView(AppController* controller, std::shared_ptr<kvcomm::CommsManager> commsManager);
    ~EnvelopeView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Setters for the controller: any thread.
    void setReference(const std::u16string& text);
    void setSubject(const std::u16string& text);
    void setDocUid(const std::u16string& text);
    void setRegisteredDate(const std::u16string& text);
    void setSealedDate(const std::u16string& text);
    void setCreatedDate(const std::u16string& text);
    /** state counts from 1; with blink >= 0 the picture alternates between image blink and image state - 1. */
    void setDocState(int state, int blink);
    void setWarning(const std::u16string& text);
    std::u16string getWarning() const;
    /**
        The information line; the tooltip tells what the line leaves out (the folder of a file it names by its
        name). Without one, a line cut to the field is whole in the tooltip.
    */
    void setInfoText(const std::u16string& text, const std::u16string& tooltip = {});
    void setReadOnly(bool readOnly);
    void clearEnvelope();
    /**
        Entry k of each list concerns action button k: an id becomes the
        button's name and, translated, its text; a state below 0 hides it, 0
        greys it, above 0 enables it (a missing state hides it); every
        tooltip is cleared, then set from the tooltip list.
    */
    void setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                          const juce::StringArray& tooltips);
    void addEmptyParticipantRow();
    /**
        Rebuilds the rows from a document's sender, signatories and addressees. Nobody gets a row for having
        signed here: showSigners adds those.
    */
    void showParticipants(const std::string& senderBanner, const std::u16string& senderName,
                          const kvinterfaces::DocumentCopy::SignatoryList& signatories,
                          const kvinterfaces::DocumentCopy::AddresseeList& addressees);
    /**
        The rows of the persons who signed, after the sender's and addressees' rows: one for each signer not
        named there yet, in place of those shown before. The controller gives only the signatories whose
        signature checked valid.
    */
    void showSigners(const kvinterfaces::DocumentCopy::SignatoryList& signers);
    /**
        The sender's row once the seal checked valid: the seal signer's banner and name, and where the
        document names the sender otherwise, that name on a second line. Nothing when there is no sender row.
    */
    void showSender(const std::u16string& bannerText, const std::u16string& name, const std::u16string& secondLine);

    // Accessors for the controller: message thread, no lock.
    std::u16string getReference();
    std::u16string getSubject();
    std::u16string getDocUid() const { return docUid; }
    /** The rows that name a resolved person and are not marked for removal, as new addressees. */
    std::vector<kvinterfaces::AddressedPerson> getParticipants(bool contractors);

    // Participant rows and the person pop-up: message thread.
    void addParticipantRow(int n);
    int getNumParticipantRows() const;
    ParticipantRow* getParticipantRow(int index) const;
    /** Takes the person chosen in the pop-up into the row being edited. */
    void selectPerson(const juce::String& name, const juce::String& bannerText);
    /** Escape while the pop-up shows: hides it; keys held inside it go back to the name field being edited. */
    void escapePersonPopUp();
    kvservice::DirectoryService& getDirectoryService() { return *directoryService; }
    PersonSelectionPopUp* getPersonPopUp() const;
    int getEditedRow() const { return editedRow; }
    bool isReadOnly() const { return readOnly; }
    /**
        Where the user last dragged the pop-up to (screen coordinates); empty
        until then. Kept relative to the view, so the place moves with the
        window.
    */
    void setRememberedPopUpBounds(juce::Rectangle<int> screenBounds);
    juce::Rectangle<int> getRememberedPopUpBounds() const;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void buttonClicked(juce::Button* button) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    void createComponents();
    void layOutParticipantRows();
    void layOutDateColumn();
    void deleteAllParticipantRows();
    void applyReadOnly(ParticipantRow& row);
    /** Where the pop-up shows on the screen for the field: where the user dragged it last, else by the field. */
    juce::Rectangle<int> personPopUpBounds(const juce::TextEditor& field) const;
    void clearRowPerson(ParticipantRow& row);
    void sendClick(const juce::String& id);
    void setDateEditor(juce::TextEditor& editor, juce::Label& label, std::u16string& kept, const std::u16string& text,
                       const juce::String& labelText);

    AppController* controller = nullptr;
    std::unique_ptr<kvservice::DirectoryService> directoryService;

    std::u16string reference;
    std::u16string subject;
    std::u16string docUid;
    std::u16string createdOrSealedDate;
    std::u16string registeredDate;

    bool readOnly = false;
    juce::String lookUpFilter;
    int editedRow = -1;
    juce::Rectangle<int> popUpBounds;
    std::unique_ptr<PersonSelectionPopUp> personPopUp;
    juce::OwnedArray<ParticipantRow> participantRows;
    /** The row showParticipants made for the sender; none when it made none. */
    const ParticipantRow* senderRow = nullptr;
    /** The names showParticipants gave rows: a signer among them gets no row of its own. */
    std::set<std::u16string> namesBeforeSigners;
    /** The rows showSigners added, last in the list. */
    std::vector<const ParticipantRow*> signerRows;

    juce::Label infoChip { "infoChip" };
    juce::TextEditor infoText { "infoText" };
    juce::TextButton openButton { "OPEN" };
    juce::TextButton saveButton { "saveButton" };
    juce::TextButton loadButton { "loadButton" };
    juce::Label referenceLabel { "referenceLabel" };
    juce::Label subjectLabel { "subjectLabel" };
    juce::Label partiesLabel { "partiesLabel" };
    juce::TextEditor referenceText { "referenceText" };
    juce::TextEditor subjectText { "subjectText" };
    juce::Label createOrSealLabel { "createOrSealLabel" };
    juce::TextEditor createdOrSealedDateText { "createdOrSealedDate" };
    juce::Label registeredLabel { "registeredLabel" };
    juce::TextEditor registeredDateText { "registeredDate" };
    juce::TextEditor docUidText { "docUidText" };
    juce::TextButton exitButton { "EXIT" };
    juce::TextButton sealButton { "SEAL" };
    juce::Label warningLabel { "warningLabel" };
    std::unique_ptr<juce::MultiImageButton> docState;
    juce::StringArray docStateTooltips;

    JUCE_DECLARE_NON_COPYABLE(EnvelopeView)
};
