/*
 * Picks the display flagged as main, else the first one, and returns its dpi rounded, falling back
 * to 96 when there is no display or the rounded value is not positive.
 */
#include "app/pdf/MainDisplayResolution.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

int mainDisplayDotsPerInch()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty())
        return 96;
    const juce::Displays::Display* chosen = &displays.getReference(0);
    for (const auto& display : displays)
        if (display.isMain)
        {
            chosen = &display;
            break;
        }
    const int dotsPerInch = static_cast<int>(std::nearbyint(chosen->dpi));
    return dotsPerInch > 0 ? dotsPerInch : 96;
}
