#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The file rendering's type icons, 120 x 120: word processing, spreadsheet, presentation, binary. */
struct FileTypeIcons
{
    enum Index
    {
        wordProcessing = 0,
        spreadsheet = 1,
        presentation = 2,
        binary = 3
    };

    static juce::Array<juce::Image> createAll();
};
