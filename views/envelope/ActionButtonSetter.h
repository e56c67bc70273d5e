#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The action-button rule shared by the views that carry three action
    buttons. For button k (from 1): id k, when given, becomes its component
    name and, translated, its text, so that a click sends the id the
    controller last gave; a missing state or a state below 0 hides it, 0
    shows it greyed, 1 and above enabled; its tooltip is cleared, then set
    to tooltip k when given. Callers hold the message-manager lock or run on
    the message thread.
*/
class ActionButtonSetter
{
public:
    static void apply(const std::array<juce::Button*, 3>& buttons, const juce::StringArray& ids,
                      const juce::Array<int>& states, const juce::StringArray& tooltips);
};
