#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The views' built-in pictures as images, each decoded once and then shared
    through the framework's image cache. Message thread, or under the
    message-manager lock.
*/
class BuiltInImages
{
public:
    /** The logo of the tab bar, 87 x 28. */
    static juce::Image logo();
    /** The journal's first arrow (back to "Refused"), 24 x 24. */
    static juce::Image journalArrowFirst();
    /** The journal's other arrows, 24 x 24. */
    static juce::Image journalArrow();
    /** The seven document-state frames, 32 x 28; frame n stands for the stored state n + 1. */
    static juce::Array<juce::Image> docStateFrames();
    /** The icon of a flow code of the journal (0, 1, 11, 12, 3, 13, 4); a null image for another code. */
    static juce::Image flowIcon(int flowCode);
};
