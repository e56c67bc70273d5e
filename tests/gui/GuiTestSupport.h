#pragma once

// Helpers shared by the GUI tests: pumping the message loop of the test
// thread (which is JUCE's message thread) and keeping screenshots.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace guitest
{

// Runs the message loop for about the given time.
void pumpMessages(int milliseconds);

// Runs the message loop until the condition holds or the time is up; answers
// whether the condition held.
bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

// Brings the window to the front and runs the message loop until it is the
// active window, asking again now and then: a window manager drops a request
// that comes before it manages the window, and a user would click it. Answers
// whether it became active before the cap.
bool bringToFrontActive(juce::TopLevelWindow& window, int timeoutMilliseconds = 60000);

// Runs the message loop until every message posted so far has been handled,
// and the messages those post in turn, a few generations deep (a click posts
// its command, the command an action message, that one its listener's call).
// For checking that something did not happen. Answers false only when the
// generous cap ran out first.
bool deliverPostedMessages(int timeoutMilliseconds = 60000);

// The folder under the build directory where screenshots are kept (created on demand).
juce::File artifactFolder();

// Renders the component with its children and writes it as "<name>.png" into
// the artifact folder; answers the file written (not existing on failure).
juce::File saveSnapshot(juce::Component& component, const juce::String& name);

// Writes the image as "<name>.png" into the artifact folder; answers the file
// written (not existing on failure or for an invalid image).
juce::File saveImage(const juce::Image& image, const juce::String& name);

// Sets the text into the field as typed and runs the message loop until
// offered() holds. What typing opens may close itself again before the test
// looks (a pop-up that hides a few seconds after the last keystroke, or when
// the field loses the focus): while closed() holds, the text is typed again
// now and then, as a user would. Answers whether offered() held before the cap.
bool typeUntilOffered(juce::TextEditor& field, const juce::String& text, const std::function<bool()>& offered,
                      const std::function<bool()>& closed, int timeoutMilliseconds = 120000);

// A left click in the middle of the component, handed to its window's peer as
// the window system would hand it on (a failed assertion when it is not on screen).
void clickThroughPeer(juce::Component& target);

} // namespace guitest
