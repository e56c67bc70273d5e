#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's whole text when its field is too narrow to show all of it,
    else nothing: what the field's tooltip tells, so that a cut text can
    still be read whole.
*/
juce::String wholeTextWhenCut(const juce::TextEditor& editor);
