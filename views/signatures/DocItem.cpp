/*
 * Lays out one incoming-document card: read-only fields for date, uid, reference, subject and
 * participants, with right-aligned captions. setDocument fills the fields, and resized places
 * those whose size follows the row's width. paint picks the card's fill by comparing the row's
 * component name with the owner's selectedDocUid, then hover. Since no child takes clicks,
 * getTooltip finds the field under the mouse itself from the row's mouse position.
 */
#include "views/signatures/DocItem.h"

#include "views/look/CutText.h"
#include "views/signatures/RowWidgets.h"
#include "views/signatures/SignatureView.h"
#include "views/signatures/SignatureViewImages.h"

namespace
{
const juce::Colour plainOutline(0xffb3d3ca);
const juce::Colour uidOutline(0xff7a1c1c);
const juce::Colour selectedFill(0xff999bba);
const juce::Colour hoverFill(0xffdbdcf2);

// Every field is built the same way and differs only in its outline colour. The uid field gets its
// own outline colour.
std::unique_ptr<juce::TextEditor> makeDocRowEditor(const juce::String& name, const juce::String& text,
                                                   juce::Colour outline)
{
    auto editor = rowwidgets::makeReadOnlyEditor(name, text);
    editor->setColour(juce::TextEditor::outlineColourId, outline);
    return editor;
}

std::unique_ptr<juce::Label> makeRightLabel(const juce::String& name, const juce::String& text)
{
    return rowwidgets::makeLabel(name, text, 15.0f, "Bold", juce::Justification::centredRight);
}
} // namespace

DocItem::DocItem(SignatureView* ownerView) : owner(ownerView)
{
    // Decoded from embedded image data for each row. If decoding fails the image is invalid, and
    // paint skips it.
    icon = juce::ImageFileFormat::loadFrom(signatureimages::incomingDocumentIconData,
                                           static_cast<size_t>(signatureimages::incomingDocumentIconSize));

    // These placeholder texts show only until setDocument replaces them.
    registeredDateText = makeDocRowEditor("registeredDate", TRANS("YYYY-MM-DD HH:MM:SS"), plainOutline);
    registeredLabel = makeRightLabel("registeredLabel", TRANS("Registered:"));
    docUidText = makeDocRowEditor("docUidText", TRANS("...DocUID..."), uidOutline);
    referenceLabel = makeRightLabel("referenceLabel", TRANS("Reference:"));
    subjectLabel = makeRightLabel("subjectLabel", TRANS("Subject:"));
    partiesLabel = makeRightLabel("partiesLabel", TRANS("Participants:"));
    referenceText = makeDocRowEditor("referenceText", TRANS("... reference ..."), plainOutline);
    subjectText = makeDocRowEditor("subjectText", TRANS("... subject ..."), plainOutline);
    partiesText = makeDocRowEditor("partiesText", TRANS("...parties..."), plainOutline);
    // Only the participants field wraps and scrolls: it gets one name per line and the rest of the
    // row's height.
    partiesText->setMultiLine(true, true);
    partiesText->setReturnKeyStartsNewLine(true);
    partiesText->setScrollbarsShown(true);

    for (juce::Component* child :
         { static_cast<juce::Component*>(registeredDateText.get()),
           static_cast<juce::Component*>(registeredLabel.get()), static_cast<juce::Component*>(docUidText.get()),
           static_cast<juce::Component*>(referenceLabel.get()), static_cast<juce::Component*>(subjectLabel.get()),
           static_cast<juce::Component*>(partiesLabel.get()), static_cast<juce::Component*>(referenceText.get()),
           static_cast<juce::Component*>(subjectText.get()), static_cast<juce::Component*>(partiesText.get()) })
    {
        // Every press must reach the row, which selects the document.
        child->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(child);
    }

    // These bounds do not depend on the row's width, so they are set once here. The reference
    // field stays 200 px wide at any width.
    referenceLabel->setBounds(16, 56, 120, 24);
    subjectLabel->setBounds(16, 88, 120, 24);
    partiesLabel->setBounds(16, 120, 120, 24);
    referenceText->setBounds(144, 56, 200, 24);
    setSize(600, 200);
}

DocItem::~DocItem() = default;

void DocItem::setDocument(const std::u16string& uid, const std::u16string& subject, const std::u16string& reference,
                          const kvutils::GeoDateTime& registeredDate,
                          const std::unordered_set<std::u16string>& participants)
{
    // The new document is painted without the hover fill until the flag is set again.
    hover = false;
    docUidText->setText(rowwidgets::toJuce(uid), false);
    subjectText->setText(rowwidgets::toJuce(subject), false);
    referenceText->setText(rowwidgets::toJuce(reference), false);
    registeredDateText->setText(juce::String(registeredDate.formatShort()), false);
    // A text longer than its field shows its start; the row's tooltip tells it whole.
    for (auto* field : { docUidText.get(), subjectText.get(), referenceText.get() })
        field->setCaretPosition(0);

    // Names are joined in the set's iteration order, not sorted, one per line. An empty set leaves
    // the field empty.
    juce::StringArray names;
    for (const auto& name : participants)
        names.add(rowwidgets::toJuce(name));
    partiesText->setText(names.joinIntoString("\n"), false);
    repaint();
}

void DocItem::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The date and uid fields hug the right edge, and subject and participants stretch to 16 px
    // from it. At 600 x 200 the date spans x 404 to 584 with its caption at 246 to 396. The
    // participants field is then 464 x 64.
    registeredDateText->setBounds(w - 196, 16, 180, 24);
    registeredLabel->setBounds(w - 354, 16, 150, 24);
    docUidText->setBounds(w - 196, 48, 180, 24);
    subjectText->setBounds(144, 88, w - 160, 24);
    partiesText->setBounds(144, 120, w - 160, h - 136);
}

juce::String DocItem::getTooltip()
{
    // The fields are direct children, so their bounds and the mouse position share the row's
    // coordinates. Outside the four one-line fields, including over participants, the result is
    // empty and no tooltip shows.
    const auto mouse = getMouseXYRelative();
    for (auto* field : { registeredDateText.get(), docUidText.get(), referenceText.get(), subjectText.get() })
        if (field->getBounds().contains(mouse))
            return wholeTextWhenCut(*field);
    return {};
}

void DocItem::paint(juce::Graphics& g)
{
    juce::Colour fill = juce::Colours::white;
    // Selection wins over hover. Without an owner, only hover or white can show.
    if (owner != nullptr && getName() == owner->selectedDocUid)
        fill = selectedFill;
    else if (hover)
        fill = hoverFill;

    // The card is inset 8 px on each side, leaving a margin between stacked rows.
    const juce::Rectangle<float> card(8.0f, 8.0f, static_cast<float>(getWidth() - 16),
                                      static_cast<float>(getHeight() - 16));
    g.setColour(fill);
    g.fillRoundedRectangle(card, 10.0f);
    g.setColour(rowwidgets::rowOutline);
    g.drawRoundedRectangle(card, 10.0f, 1.0f);
    // The whole source image is scaled into a 56 x 50 box at (12, 12).
    if (icon.isValid())
        g.drawImage(icon, 12, 12, 56, 50, 0, 0, icon.getWidth(), icon.getHeight());
}
