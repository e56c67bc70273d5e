#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's file chooser, as the framework's own non-native one, but in
    a window the window manager frames as a dialog (title bar, border): the
    framework's box has no title bar of its own and so showed as a bare
    rectangle. Message thread only; runs a modal loop.
*/
namespace framedfilechooser
{
/** The file chosen to open, or a null file when the user cancelled. */
juce::File chooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns);

/** The file chosen to save into (an existing one only after the user agreed to replace it), or a null file. */
juce::File chooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns);
} // namespace framedfilechooser
