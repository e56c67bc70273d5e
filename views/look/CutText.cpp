#include "views/look/CutText.h"

juce::String wholeTextWhenCut(const juce::TextEditor& editor)
{
    // The text's width counts the indents; the field shows what lies inside its border.
    const bool cut = editor.getTextWidth() > editor.getWidth() - editor.getBorder().getLeftAndRight();
    return cut ? editor.getText() : juce::String();
}
