#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class WrappedMessageText;

/**
    Where the program's dialogs show and how their text reads: every alert is
    centred on the main window (not on whichever window happens to be active,
    nor on the screen), and its message wraps, request addresses and paths at
    their slashes, in a read-only text the user can select and copy.
    Message thread only.
*/
namespace programdialogs
{

/** The main window's content registers itself (null to forget it); dialogs centre on the window showing it. */
void setMainContent(juce::Component* content);

/** What a dialog centres on to open over the main window: the window while it shows; while it does not
    (minimised, hidden, being mapped), a stand-in on no desktop where it last showed; null before any of it. */
juce::Component* mainWindow();

/** An alert window whose message wraps and can be selected, centred on `over`, or on the main window when null.
    The window still describes itself as its title, ". " and the message. */
std::unique_ptr<juce::AlertWindow> makeAlert(const juce::String& title, const juce::String& message,
                                             juce::MessageBoxIconType icon, juce::Component* over = nullptr);

/** A button of a question: its caption, what the question returns when it is pressed, and its key if any. */
struct QuestionButton
{
    juce::String caption;
    int result = 0;
    juce::KeyPress key {};
};

/** Asks the question centred on the main window and waits for its answer: the pressed button's result, 0 when the
    question is closed otherwise. */
int ask(const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
        const std::vector<QuestionButton>& buttons);

/** The component that holds the message of an alert made here; null for other alerts. */
WrappedMessageText* messageTextOf(juce::AlertWindow& alert);

} // namespace programdialogs
