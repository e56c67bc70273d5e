/*
 * Applies the three-button rule to each non-null button in order, with button index i reading
 * ids[i], states[i] and tooltips[i], each only when that array is long enough.
 */
#include "views/envelope/ActionButtonSetter.h"

void ActionButtonSetter::apply(const std::array<juce::Button*, 3>& buttons, const juce::StringArray& ids,
                               const juce::Array<int>& states, const juce::StringArray& tooltips)
{
    for (int index = 0; index < (int)buttons.size(); ++index)
    {
        auto* button = buttons[(size_t)index];
        if (button == nullptr)
            continue;
        if (index < ids.size())
        {
            button->setName(ids[index]);
            button->setButtonText(TRANS(ids[index]));
        }
        if (index < states.size())
        {
            button->setVisible(states[index] >= 0);
            button->setEnabled(states[index] >= 1);
        }
        else
        {
            button->setVisible(false);
        }
        // Cleared first so that a button given no tooltip loses one set by an earlier call.
        button->setTooltip({});
        if (index < tooltips.size())
            button->setTooltip(tooltips[index]);
    }
}
