/*
 * Names each row's role button, name field and distribution button with a two-letter prefix plus
 * the row number n, and reads n back from such a name.
 */
#include "views/envelope/ParticipantRow.h"

#include "views/buttons/MultiImageButton.h"

EnvelopeView::ParticipantRow::ParticipantRow(int n)
    : roleLabel("role" + juce::String(n)), roleButton(std::make_unique<juce::MultiImageButton>("FB" + juce::String(n))),
      nameField("PT" + juce::String(n)),
      distributionButton(std::make_unique<juce::MultiImageButton>("BB" + juce::String(n)))
{
}

EnvelopeView::ParticipantRow::~ParticipantRow() = default;

int EnvelopeView::ParticipantRow::rowNumberOf(const juce::String& componentName)
{
    const auto digits = componentName.substring(2);
    // At most nine digits, so the value always fits an int: "PT12" gives 12, while "PT" or "PTx"
    // give -1.
    if (digits.isEmpty() || !digits.containsOnly("0123456789") || digits.length() > 9)
        return -1;
    return digits.getIntValue();
}
