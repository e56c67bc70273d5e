/*
 * Builds and drives the envelope form: file buttons, three action buttons, the information line,
 * reference and subject fields, the state picture, a date column and a growing list of participant
 * rows. The controller pushes values in through the set and show methods and reads them back
 * through the getters. The view sends action messages for button clicks and change messages for
 * edits to the controller, which it registers with when built. Participant name fields drive a
 * PersonSelectionPopUp: typing filters it, arrow keys move its selection, and Return or
 * selectPerson confirms a person by looking its banner up in the DirectoryService, appending an
 * empty row when the last one is filled. editedRow ties the pop-up to the row being edited and is
 * reset to -1 wherever that row may go.
 */
#include "views/envelope/EnvelopeView.h"

#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "app/text/WideText.h"
#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Enumerations.h"
#include "model/base/GeoDateTime.h"
#include "services/directory/DirectoryService.h"
#include "services/values/NaturalPerson.h"
#include "views/buttons/MultiImageButton.h"
#include "views/envelope/ActionButtonSetter.h"
#include "views/envelope/EditableFieldsTraverser.h"
#include "views/envelope/EnvelopeImages.h"
#include "views/envelope/ParticipantRow.h"
#include "views/envelope/PersonSelectionPopUp.h"
#include "views/look/CutText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
const juce::Colour envelopeTabColour(0xffa69f83);
// Half-transparent tab colour (alpha 0x88), used behind the information line and the chip.
const juce::Colour translucentBacking(0x88a69f83);

std::shared_ptr<kvcomm::CommsManager> commsManagerOf(AppController* controller)
{
    // Without a controller the directory service is built with a null comms manager.
    return controller != nullptr ? controller->services.comms : nullptr;
}

void styleBoldLabel(juce::Label& label, const juce::String& text)
{
    label.setText(TRANS(text), juce::dontSendNotification);
    label.setFont(juce::Font(15.0f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
}

void styleSingleLine(juce::TextEditor& editor, const juce::String& text, bool readOnly, bool scrollBars, bool caret)
{
    editor.setMultiLine(false);
    editor.setReturnKeyStartsNewLine(false);
    editor.setReadOnly(readOnly);
    editor.setScrollbarsShown(scrollBars);
    editor.setCaretVisible(caret);
    editor.setPopupMenuEnabled(false);
    // Passing false sets the text without a change message to the listeners.
    editor.setText(text, false);
}

// The look of the editable envelope texts and of the participants' name fields.
void styleEditable(juce::TextEditor& editor, const juce::String& text, bool scrollBars)
{
    styleSingleLine(editor, text, false, scrollBars, true);
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff3b3b3b));
    editor.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff594c3d));
}

void styleDate(juce::TextEditor& editor, juce::Colour outline)
{
    // The placeholder shows the date format; read-only fields have no caret.
    styleSingleLine(editor, TRANS("YYYY-MM-DD HH:MM:SS"), true, false, false);
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
    editor.setColour(juce::TextEditor::outlineColourId, outline);
}

// 180 px, or wider where the editor's font needs more to show a whole ISO date with its offset.
int dateFieldWidth(const juce::TextEditor& editor)
{
    constexpr int rightEdgeSpace = 2; // the editor keeps it after the text
    constexpr int slack = 2;          // digits of another width than the zeros measured
    // Example: if the sample measures 190.2 pixels, with left indent 4 and a border of 1 on each
    // side, the field is 191 + 4 + 2 + 2 + 2 = 201 pixels.
    const auto wholeDate = std::ceil(editor.getFont().getStringWidthFloat("0000-00-00T00:00:00+00:00"));
    return std::max(180, static_cast<int>(wholeDate) + editor.getLeftIndent() + rightEdgeSpace +
                             editor.getBorder().getLeftAndRight() + slack);
}

void setImagesOf(juce::MultiImageButton& button, const juce::Array<juce::Image>& images)
{
    const auto none = juce::Colours::transparentBlack;
    button.setImages(false, true, true, images, 1.0f, none, 1.0f, none, 1.0f, none, 0.0f);
}

juce::StringArray translated(std::initializer_list<const char*> texts)
{
    juce::StringArray result;
    for (auto* text : texts)
        result.add(TRANS(text));
    return result;
}

// Maps a role picture to an involvement. The contracting role is Contractor only when contractors
// is true, and Prime otherwise; informed is Informed; the main role and any other index are Prime.
int involvementOfRole(int roleImage, bool contractors)
{
    switch (roleImage)
    {
    case EnvelopeView::ParticipantRow::contractingRole:
        return contractors ? kvdoc::Involvement_Contractor : kvdoc::Involvement_Prime;
    case EnvelopeView::ParticipantRow::informedRole:
        return kvdoc::Involvement_Informed;
    default:
        return kvdoc::Involvement_Prime;
    }
}
} // namespace

// The comms manager comes from the controller, or is null without one.
EnvelopeView::EnvelopeView(AppController* owner) : EnvelopeView(owner, commsManagerOf(owner)) {}

EnvelopeView::EnvelopeView(AppController* owner, std::shared_ptr<kvcomm::CommsManager> commsManager)
    : controller(owner), directoryService(std::make_unique<kvservice::DirectoryService>(std::move(commsManager)))
{
    if (controller != nullptr)
    {
        // The controller records this view in its views and listens to both its action and its
        // change messages.
        controller->views.envelopeView = this;
        addActionListener(controller);
        addChangeListener(controller);
    }
    // createComponents runs while the width is still 0; setSize then calls resized, which redoes
    // every bound that depends on the width.
    createComponents();
    setSize(600, 400);
}

EnvelopeView::~EnvelopeView()
{
    // The controller may already be gone (it is deleted before the main window): do not touch it here.
    personPopUp.reset();
    participantRows.clear();
}

void EnvelopeView::createComponents()
{
    // The width is 0 on the call from the constructor; resized sets the width-dependent bounds
    // again.
    const int w = getWidth();

    infoChip.setFont(juce::Font(15.0f, juce::Font::plain));
    infoChip.setJustificationType(juce::Justification::centredLeft);
    infoChip.setEditable(false, false, false);
    infoChip.setColour(juce::Label::backgroundColourId, translucentBacking);
    infoChip.setColour(juce::Label::textColourId, translucentBacking);
    infoChip.setBounds(w - 164, 40, 156, 24);
    addAndMakeVisible(infoChip);

    styleSingleLine(infoText, TRANS("-- kavro document path... --"), true, true, false);
    infoText.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    infoText.setColour(juce::TextEditor::backgroundColourId, translucentBacking);
    infoText.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffa58c6d));
    infoText.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffdc143c));
    infoText.setBounds(8, 40, w - 172, 24);
    addAndMakeVisible(infoText);

    openButton.setButtonText(TRANS("Open"));
    openButton.setBounds(8, 8, 132, 24);
    addAndMakeVisible(openButton);
    openButton.addListener(this);

    saveButton.setButtonText(TRANS("Save..."));
    saveButton.setTooltip(TRANS("Save this kavro document (you can change the filename)"));
    // Save and Load are drawn as one joined pair.
    saveButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    saveButton.setEnabled(false);
    saveButton.setBounds(w - 156, 40, 70, 24);
    addAndMakeVisible(saveButton);
    saveButton.addListener(this);

    loadButton.setButtonText(TRANS("Load"));
    loadButton.setTooltip(TRANS("Load another kavro document"));
    loadButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    loadButton.setBounds(w - 86, 40, 70, 24);
    addAndMakeVisible(loadButton);
    loadButton.addListener(this);

    styleBoldLabel(referenceLabel, "Reference:");
    referenceLabel.setBounds(8, 136, 120, 24);
    addAndMakeVisible(referenceLabel);
    styleBoldLabel(subjectLabel, "Subject:");
    subjectLabel.setBounds(8, 168, 120, 24);
    addAndMakeVisible(subjectLabel);
    styleBoldLabel(partiesLabel, "Participants:");
    partiesLabel.setBounds(8, 200, 120, 24);
    addAndMakeVisible(partiesLabel);

    styleEditable(referenceText, TRANS("... reference ..."), false);
    referenceText.setBounds(136, 136, 200, 24);
    addAndMakeVisible(referenceText);
    referenceText.addListener(this);

    styleEditable(subjectText, TRANS("... subject ..."), true);
    subjectText.setBounds(136, 168, w - 144, 24);
    addAndMakeVisible(subjectText);
    subjectText.addListener(this);

    styleBoldLabel(createOrSealLabel, "Created:");
    addAndMakeVisible(createOrSealLabel);
    styleDate(createdOrSealedDateText, juce::Colour(0xffd6d6d6));
    addAndMakeVisible(createdOrSealedDateText);

    styleBoldLabel(registeredLabel, "Registered:");
    addAndMakeVisible(registeredLabel);
    styleDate(registeredDateText, juce::Colour(0xffd6d6d6));
    addAndMakeVisible(registeredDateText);

    styleDate(docUidText, juce::Colour(0xff7a1c1c));
    docUidText.setText(TRANS("...DocUID..."), false);
    docUidText.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff7a1c1c));
    addAndMakeVisible(docUidText);
    // Placed after all three date-column components are styled, since it measures the date field's
    // font.
    layOutDateColumn();

    exitButton.setButtonText(TRANS("Exit"));
    exitButton.setBounds(148, 8, 132, 24);
    addAndMakeVisible(exitButton);
    exitButton.addListener(this);

    sealButton.setButtonText(TRANS("Seal"));
    sealButton.setBounds(288, 8, 132, 24);
    addAndMakeVisible(sealButton);
    sealButton.addListener(this);

    styleBoldLabel(warningLabel, "...warning...");
    warningLabel.setJustificationType(juce::Justification::centredLeft);
    warningLabel.setColour(juce::Label::textColourId, juce::Colour(0xffff0000));
    warningLabel.setBounds(136, 72, 300, 24);
    addAndMakeVisible(warningLabel);

    // A fresh view starts with one empty participant row, number 0.
    addParticipantRow(0);

    docState = std::make_unique<juce::MultiImageButton>("DocState");
    setImagesOf(*docState, EnvelopeImages::stateImages());
    // Tooltip k goes with picture k, in the state pictures' order.
    docState->setImageTooltips(translated(
        { "Document under preparation, editable envelope", "Sealed definitive document, awaiting to be transmitted",
          "Original document, registered, under distribution/contracting phase",
          "Rejected Document, invalid participants or corrupted data",
          "Original final document, distribution/contracting phase completed",
          "Original final document with smart contract, fully executed", "Original final document, archived",
          "Sealed definitive document, under transmission" }));
    // Disabled: the picture only shows the state and cannot be clicked.
    docState->setEnabled(false);
    docState->setBounds(8, 72, 56, 50);
    addAndMakeVisible(*docState);
}

void EnvelopeView::paint(juce::Graphics& g)
{
    // A 4-pixel frame in the tab colour surrounds a white page.
    g.fillAll(envelopeTabColour);
    g.setColour(juce::Colours::white);
    g.fillRect(4, 4, getWidth() - 8, getHeight() - 8);
}

void EnvelopeView::resized()
{
    const int w = getWidth();
    if (docState != nullptr)
        docState->setBounds(8, 72, 56, 50);
    infoChip.setBounds(w - 164, 40, 156, 24);
    infoText.setBounds(8, 40, w - 172, 24);
    saveButton.setBounds(w - 156, 40, 70, 24);
    loadButton.setBounds(w - 86, 40, 70, 24);
    subjectText.setBounds(136, 168, w - 144, 24);
    layOutDateColumn();
    exitButton.setBounds(148, 8, 132, 24);
    sealButton.setBounds(288, 8, 132, 24);
    layOutParticipantRows();
}

void EnvelopeView::layOutDateColumn()
{
    // The column keeps its right edge; a wider date field moves its labels left with it.
    const int width = dateFieldWidth(createdOrSealedDateText);
    // Example: a 600-wide view with a 180-pixel field puts the fields at x 412 and the labels at x
    // 254.
    const int x = getWidth() - 8 - width;
    createOrSealLabel.setBounds(x - 158, 72, 150, 24);
    createdOrSealedDateText.setBounds(x, 72, width, 24);
    registeredLabel.setBounds(x - 158, 104, 150, 24);
    registeredDateText.setBounds(x, 104, width, 24);
    // The uid takes the third line of the column, without a label.
    docUidText.setBounds(x, 132, width, 24);
    // The column's width follows the font: an id that fitted may no longer.
    docUidText.setTooltip(wholeTextWhenCut(docUidText));
}

void EnvelopeView::layOutParticipantRows()
{
    const int w = getWidth();
    // Rows start below the Participants label at y 200. Each takes 32 pixels, and a two-line row
    // 22 more: three rows, the second with two lines, start at 226, 258 and 312.
    int y = 226;
    for (int i = 0; i < participantRows.size(); ++i)
    {
        auto& row = *participantRows[i];
        const int extra = row.twoLines ? 22 : 0;
        row.roleLabel.setBounds(8, y + 2, 82, 24);
        row.distributionButton->setBounds(62, y, 28, 28);
        row.roleButton->setBounds(98, y, 30, 28);
        row.nameField.setBounds(136, y + 2, w - 144, 24 + extra);
        y += 32 + extra;
    }
}

void EnvelopeView::setReference(const std::u16string& text)
{
    // The kept copy is what getReference replaces from the field; the text is shown without a
    // change message.
    JUCE_ASSERT_MESSAGE_THREAD
    reference = text;
    referenceText.setText(widetext::toJuce(text), false);
}

void EnvelopeView::setSubject(const std::u16string& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    subject = text;
    subjectText.setText(widetext::toJuce(text), false);
}

void EnvelopeView::setDocUid(const std::u16string& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    docUid = text;
    docUidText.setText(widetext::toJuce(text), false);
    // Re-enabled, as clearEnvelope greys the empty field.
    docUidText.setEnabled(true);
    // An id longer than the field shows its start, as the information line does; the tooltip tells it whole.
    docUidText.setCaretPosition(0);
    docUidText.setTooltip(wholeTextWhenCut(docUidText));
}

void EnvelopeView::setRegisteredDate(const std::u16string& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    registeredDate = text;
    registeredDateText.setText(widetext::toJuce(text), false);
    // Shown again, since clearEnvelope hides the label and greys the field.
    registeredDateText.setEnabled(true);
    registeredLabel.setVisible(true);
}

void EnvelopeView::setDateEditor(juce::TextEditor& editor, juce::Label& label, std::u16string& kept,
                                 const std::u16string& text, const juce::String& labelText)
{
    kept = text;
    // An empty date hides both the field and its label.
    editor.setVisible(!text.empty());
    label.setVisible(!text.empty());
    editor.setText(widetext::toJuce(text), false);
    label.setText(labelText, juce::dontSendNotification);
}

void EnvelopeView::setSealedDate(const std::u16string& text)
{
    // Sealed and created dates share one field and label; the last call decides which is shown.
    JUCE_ASSERT_MESSAGE_THREAD
    setDateEditor(createdOrSealedDateText, createOrSealLabel, createdOrSealedDate, text, TRANS("Sealed:"));
}

void EnvelopeView::setCreatedDate(const std::u16string& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setDateEditor(createdOrSealedDateText, createOrSealLabel, createdOrSealedDate, text, TRANS("Created:"));
}

void EnvelopeView::setDocState(int state, int blink)
{
    // state counts from 1 and picks picture state - 1. A blink of 0 or more is a picture index
    // used as is, shown in a sequence with the state's picture. A negative blink shows the state's
    // picture alone.
    JUCE_ASSERT_MESSAGE_THREAD
    if (blink < 0)
        docState->setImageIndex(state - 1);
    else
        docState->startImageSequence(500, juce::Array<int> { blink, state - 1 });
}

void EnvelopeView::setWarning(const std::u16string& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    warningLabel.setText(widetext::toJuce(text), juce::dontSendNotification);
}

std::u16string EnvelopeView::getWarning() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return widetext::toWide(warningLabel.getText());
}

void EnvelopeView::setInfoText(const std::u16string& text, const std::u16string& tooltip)
{
    JUCE_ASSERT_MESSAGE_THREAD
    infoText.setText(widetext::toJuce(text), false);
    // A line longer than the field shows its start (the time stamp, the sentence), not its last characters;
    // the whole line is the tooltip.
    infoText.setCaretPosition(0);
    // A tooltip given wins; otherwise wholeTextWhenCut decides from the field.
    infoText.setTooltip(tooltip.empty() ? wholeTextWhenCut(infoText) : widetext::toJuce(tooltip));
}

void EnvelopeView::setReadOnly(bool shouldBeReadOnly)
{
    // The flag also holds back buttonClicked, selectPerson, the Return handler and the change
    // messages for reference and subject edits.
    JUCE_ASSERT_MESSAGE_THREAD
    readOnly = shouldBeReadOnly;
    referenceText.setReadOnly(readOnly);
    subjectText.setReadOnly(readOnly);
    for (auto* row : participantRows)
        applyReadOnly(*row);
}

void EnvelopeView::applyReadOnly(ParticipantRow& row)
{
    row.roleLabel.setEnabled(!readOnly);
    row.nameField.setReadOnly(readOnly);
    // Hidden while read-only, so a row's distribution, including its removal, cannot be changed.
    row.distributionButton->setVisible(!readOnly);
}

void EnvelopeView::clearEnvelope()
{
    JUCE_ASSERT_MESSAGE_THREAD
    kvutils::GeoDateTime now;
    now.setNow();
    createdOrSealedDate = widetext::toWide(juce::String(now.formatIso()));
    createdOrSealedDateText.setText(widetext::toJuce(createdOrSealedDate), false);
    createdOrSealedDateText.setVisible(true);
    createOrSealLabel.setText(TRANS("Created:"), juce::dontSendNotification);
    createOrSealLabel.setVisible(true);

    // The registered date and the uid are emptied and greyed, and the registered label hidden,
    // until their set methods bring them back.
    registeredDate.clear();
    registeredDateText.clear();
    registeredDateText.setEnabled(false);
    registeredLabel.setVisible(false);

    docUid.clear();
    docUidText.clear();
    docUidText.setEnabled(false);
    docUidText.setTooltip({});

    reference.clear();
    referenceText.clear();
    subject.clear();
    subjectText.clear();
    warningLabel.setText({}, juce::dontSendNotification);

    // The rows go back to one empty row, number 0, so that row numbers keep matching indices.
    deleteAllParticipantRows();
    addParticipantRow(0);

    docState->setImageIndex(3);
    // resized places the new row, which addParticipantRow leaves without bounds.
    resized();
}

void EnvelopeView::setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                                    const juce::StringArray& tooltips)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ActionButtonSetter::apply({ &openButton, &exitButton, &sealButton }, ids, states, tooltips);
}

std::u16string EnvelopeView::getReference()
{
    // Read from the field, so edits typed since setReference are included.
    reference = widetext::toWide(referenceText.getText());
    return reference;
}

std::u16string EnvelopeView::getSubject()
{
    subject = widetext::toWide(subjectText.getText());
    return subject;
}

void EnvelopeView::sendClick(const juce::String& id)
{
    // Each click becomes an action message made from "CLICK" and the button id.
    sendActionMessage(actionmessage::make("CLICK", id));
}

void EnvelopeView::buttonClicked(juce::Button* button)
{
    // The action buttons send the id that ActionButtonSetter stored as their name. The remaining
    // buttons are the rows' role and distribution buttons, whose clicks count as an envelope
    // change unless the envelope is read-only.
    if (button == &openButton || button == &exitButton || button == &sealButton)
        sendClick(button->getName());
    else if (button == &saveButton)
        sendClick("av_Save");
    else if (button == &loadButton)
        sendClick("av_Load");
    else if (!readOnly)
        sendChangeMessage();
}

// ---- participant rows ----

void EnvelopeView::addParticipantRow(int n)
{
    // Callers pass the row's coming index in participantRows, because editedRow, taken from the
    // name field through rowNumberOf, indexes that array.
    auto* row = participantRows.add(std::make_unique<ParticipantRow>(n));

    row->roleLabel.setText({}, juce::dontSendNotification);
    row->roleLabel.setFont(juce::Font(15.0f, juce::Font::italic));
    row->roleLabel.setJustificationType(juce::Justification::centredRight);
    row->roleLabel.setEditable(false, false, false);
    row->roleLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible(row->roleLabel);

    setImagesOf(*row->roleButton, EnvelopeImages::roleImages());
    row->roleButton->setImageTooltips(
        translated({ "Contracting participant, invited to sign", "Main participant, for action without signature",
                     "Informed participant, no signature expected" }));
    // A new row proposes the contracting role and starts marked for removal, so it counts as no
    // participant until a person is picked.
    row->roleButton->setImageIndex(ParticipantRow::contractingRole);
    addAndMakeVisible(*row->roleButton);

    styleEditable(row->nameField, {}, false);
    addAndMakeVisible(row->nameField);

    setImagesOf(*row->distributionButton, EnvelopeImages::distributionImages());
    row->distributionButton->setImageTooltips(
        translated({ "Send a common document to all grouped recipients",
                     "Send a separate document copy to this one recipient", "Remove this recipient" }));
    row->distributionButton->setImageIndex(ParticipantRow::removal);
    addAndMakeVisible(*row->distributionButton);

    row->roleButton->addListener(this);
    row->distributionButton->addListener(this);
    row->nameField.addListener(this);
    // The key listener routes the arrow keys to keyPressed for the pop-up.
    row->nameField.addKeyListener(this);
}

void EnvelopeView::addEmptyParticipantRow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    addParticipantRow(participantRows.size());
    resized();
}

int EnvelopeView::getNumParticipantRows() const
{
    return participantRows.size();
}

EnvelopeView::ParticipantRow* EnvelopeView::getParticipantRow(int index) const
{
    return participantRows[index];
}

PersonSelectionPopUp* EnvelopeView::getPersonPopUp() const
{
    return personPopUp.get();
}

void EnvelopeView::deleteAllParticipantRows()
{
    // A row being edited is about to go: the pop-up must not hand a person to it.
    editedRow = -1;
    if (personPopUp != nullptr)
        personPopUp->setVisible(false);
    // senderRow and signerRows point into participantRows, so they are cleared before the rows are
    // deleted.
    senderRow = nullptr;
    signerRows.clear();
    // namesBeforeSigners belongs to the rows being removed.
    namesBeforeSigners.clear();
    participantRows.clear();
}

void EnvelopeView::showSender(const std::u16string& bannerText, const std::u16string& name,
                              const std::u16string& secondLine)
{
    // Only a first row made as the sender by showParticipants takes the sender's details.
    JUCE_ASSERT_MESSAGE_THREAD
    if (participantRows.isEmpty() || senderRow != participantRows.getFirst())
        return;
    auto& row = *participantRows.getFirst();
    row.bannerText = bannerText;
    row.twoLines = !secondLine.empty();
    // A second line makes the field two-line without word wrap, and the layout gives that row 22
    // more pixels.
    row.nameField.setMultiLine(row.twoLines, false);
    juce::String text = widetext::toJuce(name);
    if (row.twoLines)
        text << "\n" << widetext::toJuce(secondLine);
    row.nameField.setText(text, false);
    layOutParticipantRows();
}

void EnvelopeView::showParticipants(const std::string& senderBanner, const std::u16string& senderName,
                                    const kvinterfaces::DocumentCopy::SignatoryList& signatories,
                                    const kvinterfaces::DocumentCopy::AddresseeList& addressees)
{
    JUCE_ASSERT_MESSAGE_THREAD
    deleteAllParticipantRows();
    // Names shown so far, by display text, so the same name never takes two rows.
    std::set<std::u16string> shown;

    if (!senderName.empty())
    {
        shown.insert(senderName);
        // The sender takes row 0; its role is informed unless a signatory carries its name.
        addParticipantRow(0);
        auto& row = *participantRows.getLast();
        senderRow = &row;
        row.roleLabel.setText(TRANS("sender"), juce::dontSendNotification);
        row.bannerText = widetext::toWide(widetext::fromUtf8(senderBanner));
        row.nameField.setText(widetext::toJuce(senderName), false);
        row.distributionButton->setImageIndex(ParticipantRow::commonCopy);
        int role = ParticipantRow::informedRole;
        for (const auto& signatory : signatories)
        {
            if (signatory != nullptr && signatory->getName() == senderName)
            {
                role = ParticipantRow::contractingRole;
                break;
            }
        }
        row.roleButton->setImageIndex(role);
    }

    for (const auto& addressee : addressees)
    {
        // Null addressees, and display texts already shown (the sender's name included), are
        // skipped.
        if (addressee == nullptr || !shown.insert(addressee->getDisplayText()).second)
            continue;
        addParticipantRow(participantRows.size());
        auto& row = *participantRows.getLast();
        const auto displayText = widetext::toJuce(addressee->getDisplayText());
        row.nameField.setText(displayText, false);
        row.distributionButton->setImageIndex(ParticipantRow::commonCopy);
        // Involvements not listed below keep the main role and a common copy.
        int role = ParticipantRow::mainRole;
        int distribution = ParticipantRow::commonCopy;
        switch (addressee->getInvolvement())
        {
        case kvdoc::Involvement_Separate:
            role = ParticipantRow::mainRole;
            distribution = ParticipantRow::separateCopy;
            break;
        case kvdoc::Involvement_Support:
        case kvdoc::Involvement_Informed:
            role = ParticipantRow::informedRole;
            break;
        case kvdoc::Involvement_Contractor:
        case kvdoc::Involvement_SeparateContractor:
        case kvdoc::Involvement_SignerOnly:
            role = ParticipantRow::contractingRole;
            break;
        default:
            break;
        }
        row.roleButton->setImageIndex(role);
        row.distributionButton->setImageIndex(distribution);
        row.bannerText = addressee->getAddressText();
        // The person keeps the display text and its lower-case form.
        row.person = std::make_shared<kvinterfaces::Person>(addressee->getDisplayText(),
                                                            widetext::toWide(displayText.toLowerCase()));
    }

    // Kept so that showSigners can leave out signers already shown as sender or addressee.
    namesBeforeSigners = std::move(shown);
    resized();
}

void EnvelopeView::showSigners(const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The earlier signers' rows go: a row numbered after them would keep its number, so they must be last.
    while (!participantRows.isEmpty() &&
           std::find(signerRows.begin(), signerRows.end(), participantRows.getLast()) != signerRows.end())
    {
        // A row being edited loses its pop-up before it is deleted.
        if (editedRow == participantRows.size() - 1)
        {
            editedRow = -1;
            if (personPopUp != nullptr)
                personPopUp->setVisible(false);
        }
        participantRows.removeLast();
    }
    signerRows.clear();
    // Starting again from the names before the signers, a signer already shown, or listed twice,
    // gets no row.
    auto shown = namesBeforeSigners;
    for (const auto& signer : signers)
    {
        if (signer == nullptr || !shown.insert(signer->getName()).second)
            continue;
        addParticipantRow(participantRows.size());
        auto& row = *participantRows.getLast();
        row.bannerText = signer->getBannerText();
        row.nameField.setText(widetext::toJuce(signer->getName()), false);
        row.distributionButton->setImageIndex(ParticipantRow::commonCopy);
        row.roleButton->setImageIndex(ParticipantRow::contractingRole);
        // Signer rows follow the current read-only setting.
        applyReadOnly(row);
        // Recorded so that the next call can remove these rows.
        signerRows.push_back(&row);
    }
    resized();
}

std::vector<kvinterfaces::AddressedPerson> EnvelopeView::getParticipants(bool contractors)
{
    std::vector<kvinterfaces::AddressedPerson> participants;
    for (auto* row : participantRows)
    {
        // Rows with no person, an empty name, or marked for removal are left out.
        if (row->person == nullptr || row->nameField.isEmpty() ||
            row->distributionButton->getImageIndex() == ParticipantRow::removal)
            continue;
        const auto banner = kvutils::parseHexString(widetext::wideToUtf8(row->bannerText));
        // A row whose banner does not give the 16 bytes of a person cannot be addressed.
        if (banner.size() != kvutils::Banner::byteCount)
            continue;
        // The participant carries the row person's display name only.
        const kvinterfaces::NaturalPerson person(row->person->getDisplayName());
        kvinterfaces::AddressedPerson participant(banner, person,
                                                  involvementOfRole(row->roleButton->getImageIndex(), contractors));
        participant.setRole(widetext::toWide(TRANS("Contractor")));
        participants.push_back(participant);
    }
    return participants;
}

void EnvelopeView::clearRowPerson(ParticipantRow& row)
{
    // Forgetting the person and marking the row for removal keeps it out of getParticipants.
    row.person.reset();
    row.distributionButton->setImageIndex(ParticipantRow::removal);
}

void EnvelopeView::selectPerson(const juce::String& name, const juce::String& bannerText)
{
    // Does nothing when no row is being edited or the envelope is read-only.
    if (editedRow < 0 || editedRow >= participantRows.size() || readOnly)
        return;
    // The index is copied before the pop-up is hidden, since textEditorFocusLost can reset
    // editedRow to -1.
    const int rowIndex = editedRow;
    auto& row = *participantRows[rowIndex];
    row.nameField.setText(name, false);
    row.bannerText = widetext::toWide(bannerText);
    if (personPopUp != nullptr)
        personPopUp->setVisible(false);

    // The banner decides: the first person the directory finds for it replaces the picked name
    // with its own display name, and finding none empties the row.
    const auto found = directoryService->findPersons(row.bannerText, 20);
    if (found.empty())
    {
        row.nameField.clear();
        clearRowPerson(row);
        return;
    }
    row.person = found.front();
    row.nameField.setText(widetext::toJuce(row.person->getDisplayName()), false);
    // A row marked for removal becomes a common copy; a separate copy stays as it is.
    if (row.distributionButton->getImageIndex() == ParticipantRow::removal)
        row.distributionButton->setImageIndex(ParticipantRow::commonCopy);
    // Filling the last row appends an empty one, so the row at rowIndex + 1 below always exists.
    if (rowIndex == participantRows.size() - 1)
    {
        addParticipantRow(participantRows.size());
        resized();
    }
    // The next person is typed into the next row, whether this one was picked with the pointer or with Return.
    if (row.nameField.hasKeyboardFocus(false))
        participantRows[rowIndex + 1]->nameField.grabKeyboardFocus();
    sendChangeMessage();
}

std::unique_ptr<juce::ComponentTraverser> EnvelopeView::createKeyboardFocusTraverser()
{
    return std::make_unique<EditableFieldsTraverser>();
}

// ---- name-field callbacks ----

void EnvelopeView::textEditorTextChanged(juce::TextEditor& editor)
{
    // Reference and subject edits only report a change, and only while editable.
    if (&editor == &referenceText || &editor == &subjectText)
    {
        if (!readOnly)
            sendChangeMessage();
        return;
    }
    // Any other editor listened to is a participant name field: its text filters the pop-up, which
    // is made on first use with this view.
    lookUpFilter = editor.getText();
    if (personPopUp != nullptr)
        personPopUp->setFilter(lookUpFilter);
    else
        personPopUp = std::make_unique<PersonSelectionPopUp>(lookUpFilter, this);
    personPopUp->showOver(*this, personPopUpBounds(editor));
    // The pop-up's choice is then applied to this field's row.
    editedRow = ParticipantRow::rowNumberOf(editor.getName());
}

void EnvelopeView::setRememberedPopUpBounds(juce::Rectangle<int> screenBounds)
{
    // Kept in view coordinates, so the remembered place follows the view when the window moves.
    popUpBounds = getLocalArea(nullptr, screenBounds);
}

juce::Rectangle<int> EnvelopeView::getRememberedPopUpBounds() const
{
    // An empty rectangle stays empty so that personPopUpBounds can test it; any other goes back to
    // screen coordinates.
    return popUpBounds.isEmpty() ? popUpBounds : localAreaToGlobal(popUpBounds);
}

juce::Rectangle<int> EnvelopeView::personPopUpBounds(const juce::TextEditor& field) const
{
    if (!popUpBounds.isEmpty())
        return getRememberedPopUpBounds();
    const auto fieldBounds = field.getBounds();
    // The pop-up is 10 pixels narrower than the field and 200 pixels high.
    const juce::Rectangle<int> size(fieldBounds.getWidth() - 10, 200);
    juce::Rectangle<int> area;
    juce::Justification placement(juce::Justification::topLeft);
    // Example: in a view 600 high, a field from x 136 to 592 with its bottom at 252 is in the top
    // half, so the pop-up goes at x 146, y 252, 446 by 200, before conversion to screen
    // coordinates.
    if (fieldBounds.getBottom() <= getHeight() / 2)
    {
        area = { fieldBounds.getX() + 10, fieldBounds.getBottom(), fieldBounds.getWidth(), getHeight() / 2 };
    }
    else
    {
        // A field in the lower half gets the pop-up above it, with the pop-up's bottom on the
        // field's top.
        area = { fieldBounds.getX(), 0, fieldBounds.getWidth(), fieldBounds.getY() };
        placement = juce::Justification::bottomLeft;
    }
    return placement.appliedToRectangle(size, area + getScreenPosition());
}

void EnvelopeView::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Only name fields, whose names start with "PT", take Return, and only while editable.
    if (readOnly || !editor.getName().startsWith("PT"))
        return;
    const int rowIndex = ParticipantRow::rowNumberOf(editor.getName());
    if (rowIndex < 0 || rowIndex >= participantRows.size())
        return;

    bool tookPerson = false;
    juce::String text, bannerText;
    // A person highlighted in the visible pop-up is applied first.
    if (personPopUp != nullptr && personPopUp->isVisible() && personPopUp->getSelectedPerson(text, bannerText))
    {
        selectPerson(text, bannerText);
        tookPerson = true;
    }

    auto& row = *participantRows[rowIndex];
    // The row then decides: a name or banner left empty clears the person.
    if (row.nameField.isEmpty() || row.bannerText.empty())
    {
        clearRowPerson(row);
    }
    else if (tookPerson)
    {
        // selectPerson has already moved the focus and added a row.
        sendChangeMessage();
        return;
    }
    else
    {
        // Without a pick, the row's earlier banner is looked up again, and the directory's display
        // name replaces the typed text.
        const auto found = directoryService->findPersons(row.bannerText, 20);
        if (found.empty())
        {
            clearRowPerson(row);
            row.nameField.clear();
        }
        else
        {
            row.person = found.front();
            row.nameField.setText(widetext::toJuce(row.person->getDisplayName()), false);
            if (rowIndex == participantRows.size() - 1)
            {
                addParticipantRow(participantRows.size());
                resized();
            }
        }
    }
    // Return moves on to the next row when there is one.
    if (rowIndex + 1 < participantRows.size())
        participantRows[rowIndex + 1]->nameField.grabKeyboardFocus();
    sendChangeMessage();
}

void EnvelopeView::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (personPopUp == nullptr)
        return;
    // A first Escape hides the pop-up.
    if (personPopUp->isVisible())
    {
        escapePersonPopUp();
        return;
    }
    if (!editor.getName().startsWith("PT"))
        return;
    // A second Escape puts the filter back. The silent text with a trailing space differs from the
    // filter, so the notified setText really changes the text, and textEditorTextChanged reopens
    // the pop-up with it.
    editor.setText(lookUpFilter + " ", false);
    editor.setText(lookUpFilter, true);
    editedRow = ParticipantRow::rowNumberOf(editor.getName());
}

void EnvelopeView::escapePersonPopUp()
{
    if (personPopUp == nullptr || !personPopUp->isVisible())
        return;
    // Hidden while it holds the keys, the pop-up would hand them to the window's first field.
    if (personPopUp->hasKeyboardFocus(true) && editedRow >= 0 && editedRow < participantRows.size())
        participantRows[editedRow]->nameField.grabKeyboardFocus();
    personPopUp->setVisible(false);
}

void EnvelopeView::textEditorFocusLost(juce::TextEditor&)
{
    // Focus moving into the pop-up keeps it open, so its list can be clicked; any other loss of
    // focus hides it and detaches the row.
    if (personPopUp != nullptr && !personPopUp->hasKeyboardFocus(true))
    {
        personPopUp->setVisible(false);
        editedRow = -1;
    }
}

bool EnvelopeView::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    const bool down = key.isKeyCode(juce::KeyPress::downKey);
    const bool up = key.isKeyCode(juce::KeyPress::upKey);
    // Other keys go on to the editor.
    if (!down && !up)
        return false;
    // The keys act on the text typed, whatever their pace: a look-up still on its way is done first, so that the
    // row they choose is a row of that text's list and stays chosen when its look-up arrives.
    if (auto* field = dynamic_cast<juce::TextEditor*>(origin);
        field != nullptr && field->getName().startsWith("PT") && !readOnly && field->getText() != lookUpFilter)
        textEditorTextChanged(*field);
    // Without a pop-up the arrows go on to the editor.
    if (personPopUp == nullptr)
        return false;
    const int selected = personPopUp->getSelectedRow();
    int next = 0;
    if (down)
        next = juce::jmin(selected + 1, personPopUp->getNumPersons() - 1);
    else
        next = selected == -1 ? personPopUp->getNumPersons() - 1 : juce::jmax(selected - 1, 0);
    personPopUp->selectRow(next);
    // The arrow key is consumed, so it does not also move the field's caret.
    return true;
}
