#pragma once

// Input as a user gives it: pointer moves, clicks and key strokes sent through
// the X server (xdotool, over the XTEST extension), so that they reach the
// program the way a mouse and keyboard do, through the window manager when
// one runs. And a picture of the whole screen, for what the user sees.

#include <juce_gui_basics/juce_gui_basics.h>

namespace guitest
{

// Runs xdotool with the arguments on the given X display (the test's own when
// empty) and answers whether it ended well.
bool xdotool(const juce::StringArray& arguments, const juce::String& display = {});

// Moves the pointer to the screen position and clicks the left button there.
bool clickAt(juce::Point<int> screenPosition, const juce::String& display = {});

// Clicks the middle of the component, as shown on the screen.
bool clickOn(const juce::Component& component);

// Types the text into whatever window has the keyboard focus.
bool typeText(const juce::String& text);

// Presses and releases each key in turn (X key names: "Down", "Return", "Escape").
bool pressKeys(const juce::StringArray& keys);

// Whether a window manager runs on the display (the test's own when empty).
bool windowManagerRuns(const juce::String& display = {});

// What the whole screen of the display (the test's own when empty) shows; a null image on failure.
juce::Image screenImage(const juce::String& display = {});

// Writes the whole screen of the display as "<name>.png" into the artifact
// folder; answers the file written (not existing on failure).
juce::File saveScreen(const juce::String& name, const juce::String& display = {});

} // namespace guitest
