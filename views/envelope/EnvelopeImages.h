#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The pictures of the Envelope view, drawn on each call: the eight
    document-state pictures (56 x 50), the three participant-role pictures
    (30 x 28) and the three distribution pictures (28 x 28), in the order in
    which the view's image buttons index them. Message thread only.
*/
class EnvelopeImages
{
public:
    static juce::Array<juce::Image> stateImages();
    static juce::Array<juce::Image> roleImages();
    static juce::Array<juce::Image> distributionImages();
};
