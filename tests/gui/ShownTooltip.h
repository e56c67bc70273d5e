#pragma once

// A real tooltip window, as the program keeps one, that remembers the last
// text it drew: what a user resting the pointer on a component reads.

#include "tests/gui/RealInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace guitest
{
class ShownTooltip
{
public:
    ShownTooltip() { window.setLookAndFeel(&look); }
    ~ShownTooltip() { window.setLookAndFeel(nullptr); }

    ShownTooltip(const ShownTooltip&) = delete;
    ShownTooltip& operator=(const ShownTooltip&) = delete;

    /** Moves the pointer through the X server onto the middle of the component, as shown on the screen. */
    static bool pointAt(const juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();
        return xdotool({ "mousemove", juce::String(centre.x), juce::String(centre.y) });
    }

    /** The text the tooltip window drew last; empty before it drew one. */
    juce::String drawn() const { return look.drawn; }

private:
    struct RecordingLook : juce::LookAndFeel_V4
    {
        void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override
        {
            drawn = text;
            LookAndFeel_V4::drawTooltip(g, text, width, height);
        }
        juce::String drawn;
    };

    RecordingLook look; // outlives the window that draws with it
    juce::TooltipWindow window { nullptr, 50 };
};
} // namespace guitest
