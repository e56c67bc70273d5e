/*
 * Draws one signature row: a white rounded card with a QR square at the left, and beside it the
 * check label, signing date, name, a detail line and the mandate. setSignature copies an entry
 * into the child widgets and, only for a signature checked valid, encodes its verification link as
 * a QR PNG and decodes it into qrImage, which paint then draws. Children whose place does not
 * depend on the width are placed in the constructor, the rest in resized. The free functions build
 * the check label and the verification link that the QR code carries.
 */
#include "views/signatures/SignatureItem.h"

#include "services/comms/CommsManager.h"
#include "views/signatures/QrSymbol.h"
#include "views/signatures/RowWidgets.h"

namespace
{
const juce::Colour selectionHighlight(0xffb7b7b7);
const juce::Colour dateOutline(0xffb3d3ca);
const juce::Colour signatureRowOutline(0xff7c77ae);
// Translucent backing for the QR square: alpha 70 of 255.
const juce::Colour qrBacking = juce::Colour(0xff66ba5e).withAlpha(static_cast<juce::uint8>(70));

// Row editors highlight selected text but draw no outline; signedDate adds its own afterwards.
std::unique_ptr<juce::TextEditor> makeRowEditor(const juce::String& name, const juce::String& text)
{
    auto editor = rowwidgets::makeReadOnlyEditor(name, text);
    editor->setColour(juce::TextEditor::highlightColourId, selectionHighlight);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    return editor;
}
} // namespace

// checking falls through to the return after the switch, so it and any value outside the four
// cases give "Checking:".
juce::String signatureCheckLabel(SignatureListEntry::Check check)
{
    switch (check)
    {
    case SignatureListEntry::Check::valid:
        return TRANS("Signed:");
    case SignatureListEntry::Check::invalid:
        return TRANS("Not valid:");
    case SignatureListEntry::Check::unchecked:
        return TRANS("Unchecked:");
    case SignatureListEntry::Check::checking:
        break;
    }
    return TRANS("Checking:");
}

std::string signatureVerificationBase()
{
    // The verification pages live on the portal's own host and path.
    return kvcomm::CommsManager::builtInBaseAddress();
}

std::string signatureVerificationLink(const SignatureListEntry& entry)
{
    // Base, the entry's documentId and its signerBannerText are joined in fixed segments; the
    // parts are inserted as they stand.
    return signatureVerificationBase() + "/D/" + entry.documentId + "/S/" + entry.signerBannerText + "/V";
}

SignatureItem::SignatureItem()
{
    // Placeholder texts remain until setSignature replaces them.
    signedDate = makeRowEditor("signedDate", TRANS("YYYY-MM-DD HH:MM:SS"));
    signedDate->setColour(juce::TextEditor::outlineColourId, dateOutline);
    signedLabel =
        rowwidgets::makeLabel("signedLabel", TRANS("Signed:"), 15.0f, "Bold", juce::Justification::centredRight);
    nameLabel = rowwidgets::makeLabel("nameLabel", TRANS("Name:"), 15.0f, "Bold", juce::Justification::centredLeft);
    nameText = makeRowEditor("nameText", TRANS("... name ..."));
    mandatedByLabel = rowwidgets::makeLabel("mandatedByLabel", TRANS("Mandated by:"), 15.0f, "Italic",
                                            juce::Justification::centredLeft);
    mandatedByText = makeRowEditor("mandatedByText", TRANS("/"));
    nameDetailText = makeRowEditor("mandatedByText", TRANS("/"));

    for (juce::Component* child :
         { static_cast<juce::Component*>(signedDate.get()), static_cast<juce::Component*>(signedLabel.get()),
           static_cast<juce::Component*>(nameLabel.get()), static_cast<juce::Component*>(nameText.get()),
           static_cast<juce::Component*>(mandatedByLabel.get()), static_cast<juce::Component*>(mandatedByText.get()),
           static_cast<juce::Component*>(nameDetailText.get()) })
        addAndMakeVisible(child);

    // Only these two labels have fixed bounds here; the other children depend on the width and are
    // placed in resized.
    nameLabel->setBounds(200, 48, 120, 24);
    mandatedByLabel->setBounds(200, 128, 120, 24);
    // setSize calls resized, which dereferences every child, so it must follow their creation.
    setSize(600, 204);
}

SignatureItem::~SignatureItem() = default;

void SignatureItem::setSignature(const SignatureListEntry& entry)
{
    nameText->setText(rowwidgets::toJuce(entry.signerName), false);
    nameDetailText->setText(rowwidgets::toJuce(entry.nameDetail), false);
    mandatedByText->setText(rowwidgets::toJuce(entry.mandatedBy), false);
    signedDate->setText(juce::String(entry.dateSigned.formatShort()), false);
    // dontSendNotification: the change triggers no label listeners.
    signedLabel->setText(signatureCheckLabel(entry.check), juce::dontSendNotification);

    // An empty image leaves the square without a code; the links the
    // controller builds always encode. Only a checked signature has its code.
    qrImage = juce::Image();
    if (entry.check != SignatureListEntry::Check::valid)
    {
        repaint();
        return;
    }
    const std::string png = qrSymbolPng(signatureVerificationLink(entry));
    // An empty PNG leaves qrImage invalid, and paint then draws only the backing square.
    if (!png.empty())
        qrImage = juce::ImageFileFormat::loadFrom(png.data(), png.size());
    repaint();
}

void SignatureItem::resized()
{
    const int w = getWidth();
    // At width 600: the date spans x 400 to 580, its label 242 to 392, and the three editors run
    // from x 200 with width 376.
    signedDate->setBounds(w - 200, 16, 180, 24);
    signedLabel->setBounds(w - 358, 16, 150, 24);
    nameText->setBounds(200, 72, w - 224, 24);
    mandatedByText->setBounds(200, 152, w - 224, 24);
    nameDetailText->setBounds(200, 100, w - 224, 24);
}

void SignatureItem::paint(juce::Graphics& g)
{
    // The card is inset 8 pixels on every side: at 600 by 204 it is 584 by 188 at (8, 8).
    const juce::Rectangle<float> card(8.0f, 8.0f, static_cast<float>(getWidth() - 16),
                                      static_cast<float>(getHeight() - 16));
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(card, 10.0f);
    g.setColour(signatureRowOutline);
    g.drawRoundedRectangle(card, 10.0f, 1.0f);

    // A fixed 164-pixel square at (20, 20), which ends at y 184 inside a card whose bottom is at
    // 196 for the default height.
    const juce::Rectangle<int> qrArea(20, 20, 164, 164);
    g.setColour(qrBacking);
    g.fillRect(qrArea);
    // Images take the current colour's opacity: draw the code fully opaque.
    g.setOpacity(1.0f);
    if (qrImage.isValid())
        g.drawImageWithin(qrImage, qrArea.getX(), qrArea.getY(), qrArea.getWidth(), qrArea.getHeight(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}
