#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace cursorstart
{
/**
    A text editor makes its I-beam cursor when it is made, and the first cursor a program asks the display for
    costs the most: the cursor library is loaded and reads its theme, about two milliseconds, all of them before
    the window's title when the first view holds an editor. Made once the display is set up, this makes that
    cursor on a thread of its own while the window is made; editors made later share it. The cursor library
    reads the environment: wait() before anything changes it. The cursor is kept until the object goes, which
    must be before the display closes.
*/
class EarlyTextCursor
{
public:
    EarlyTextCursor();
    /** Waits for the thread; the cursor goes with the object. */
    ~EarlyTextCursor();

    EarlyTextCursor(const EarlyTextCursor&) = delete;
    EarlyTextCursor& operator=(const EarlyTextCursor&) = delete;

    /** Waits until the cursor is made; the cursor made. */
    const juce::MouseCursor& wait();

private:
    std::thread making;
    juce::MouseCursor cursor;
};
} // namespace cursorstart
