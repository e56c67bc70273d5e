#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The keyboard focus order of the Envelope view: reading order, as the
    framework gives it, passing over the read-only text fields (the information
    line, the dates, the uid). They show no caret, so Tab would seem to lose the
    keyboard there; a click still gives them the focus for copying.
*/
class EditableFieldsTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getNextComponent(juce::Component* current) override;
    juce::Component* getPreviousComponent(juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents(juce::Component* parentComponent) override;

private:
    juce::Component* skipReadOnly(juce::Component* current, bool forwards);
};
