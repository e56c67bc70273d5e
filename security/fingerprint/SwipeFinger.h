#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The fingerprint picture of the identification window: a 76 x 100 component
    showing the built-in picture, loaded once through the image cache. */
class SwipeFinger : public juce::Component
{
public:
    SwipeFinger();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwipeFinger)
};
