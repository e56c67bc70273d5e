/*
 * Draws one card for an accepted document: name, sender and reason labels, and a button that asks
 * the portal again. setEntry copies the entry into shown, and the click handler and getTooltip
 * read that copy later. So a reused row always acts on the entry most recently set. Its labels
 * take no clicks, so the row's own tooltip shows wherever the mouse rests.
 */
#include "views/signatures/AcceptedCopyRow.h"

#include "app/control/common/ActionMessage.h"
#include "views/signatures/RowWidgets.h"

namespace
{
/** Not the white of an incoming row: a row the holder already answered. */
const juce::Colour acceptedCopyRowFill(0xfffdf3dc);
} // namespace

AcceptedCopyRow::AcceptedCopyRow(std::function<void(const juce::String&)> onAskAgain) : askAgain(std::move(onAskAgain))
{
    // The labels start empty and setEntry fills them.
    nameLabel = rowwidgets::makeLabel("acceptedName", {}, 15.0f, "Bold", juce::Justification::centredLeft);
    fromLabel = rowwidgets::makeLabel("acceptedFrom", {}, 14.0f, "Regular", juce::Justification::centredLeft);
    whyLabel = rowwidgets::makeLabel("acceptedWhy", {}, 14.0f, "Italic", juce::Justification::topLeft);
    // Why is read whole: wrapped onto a second line rather than squeezed.
    whyLabel->setMinimumHorizontalScale(1.0f);
    for (auto* label : { nameLabel.get(), fromLabel.get(), whyLabel.get() })
    {
        // The row's tooltip tells the refusal's own line wherever the mouse is.
        label->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(label);
    }
    askButton = std::make_unique<juce::TextButton>(actionmessage::askAgainId);
    askButton->setButtonText(TRANS("Ask the portal again"));
    askButton->setTooltip(TRANS("Ask the portal for this document's copy now"));
    // shown is read at click time, so the uid asked for is the current entry's. An empty uid asks
    // nothing.
    askButton->onClick = [this]
    {
        if (askAgain && shown.uid.isNotEmpty())
            askAgain(shown.uid);
    };
    addAndMakeVisible(askButton.get());
    // A starting size only; the owning list gives the real bounds.
    setSize(600, 84);
}

AcceptedCopyRow::~AcceptedCopyRow() = default;

void AcceptedCopyRow::setEntry(const AcceptedCopyEntry& entry)
{
    shown = entry;
    // Reference and subject are trimmed and joined by ", " only when both are non-empty. "R-12"
    // and "Lease" give "R-12, Lease", and "R-12" alone gives "R-12". When both are blank, the uid
    // is shown instead.
    auto name = entry.reference.trim();
    if (name.isNotEmpty() && entry.subject.trim().isNotEmpty())
        name += ", ";
    name += entry.subject.trim();
    nameLabel->setText(name.isEmpty() ? entry.uid : name, juce::dontSendNotification);
    const auto uidWords = "(" + entry.uid + ")";
    // The sender goes into the translated text through "%s", followed by two spaces and the uid in
    // brackets. A blank sender leaves only the bracketed uid.
    fromLabel->setText(entry.sender.trim().isEmpty()
                           ? uidWords
                           : TRANS("From: %s").replace("%s", entry.sender.trim()) + "  " + uidWords,
                       juce::dontSendNotification);
    whyLabel->setText(entry.why, juce::dontSendNotification);
    setName(entry.uid);
    repaint();
}

void AcceptedCopyRow::resized()
{
    // The name and sender labels stop 176 + 36 px short of the right edge, so they never run under
    // the button at the top right. At width 600 they are 388 px wide and the button starts at x =
    // 412. The reason label spans the full width below them, 36 px tall for two lines.
    const int w = getWidth();
    const int buttonWidth = 176;
    nameLabel->setBounds(12, 6, w - buttonWidth - 36, 20);
    fromLabel->setBounds(12, 26, w - buttonWidth - 36, 18);
    whyLabel->setBounds(12, 44, w - 24, 36);
    askButton->setBounds(w - buttonWidth - 12, 10, buttonWidth, 26);
}

void AcceptedCopyRow::paint(juce::Graphics& g)
{
    // Inset 2 px so the 1 px outline is not clipped at the component's edges.
    const auto card = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(acceptedCopyRowFill);
    g.fillRoundedRectangle(card, 6.0f);
    g.setColour(rowwidgets::rowOutline);
    g.drawRoundedRectangle(card, 6.0f, 1.0f);
}

juce::String AcceptedCopyRow::getTooltip()
{
    // An empty detail falls back to the reason text the row already shows.
    return shown.detail.isNotEmpty() ? shown.detail : shown.why;
}
