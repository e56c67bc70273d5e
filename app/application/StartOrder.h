#pragma once

#include "app/application/CryptoStart.h"
#include "app/application/CursorStart.h"
#include "app/application/FontFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace startorder
{
/**
    The program's start, in its order, and why that order holds.

    1. main(), before the framework: the font scan starts (it may set
       JUCE_FONT_PATH first) and OpenSSL sets itself up, each on a thread of
       its own, while the framework connects to the display, the longest
       wait before the window.
    2. Once the display is open: OpenSSL's set-up is waited for, then the
       font scan ends (it removes our JUCE_FONT_PATH again), before anything
       draws or measures text.
    3. The language is chosen: reading the system's language sets the C
       library's locale for a moment.
    4. The I-beam cursor is made on a thread of its own while the controller
       and the window are made.
    5. The controller tests the card ahead, while the window is made (its
       title names the holder); then the instance server listens for later
       starts (the application does both).

    The invariant, stated once: OpenSSL's set-up, the font scan and the
    cursor library read the environment on threads of their own, so the
    environment changes only where no such thread runs: the font scan's
    variable is set before any of them starts and removed only after
    OpenSSL's set-up ended and before the cursor's thread starts; the
    locale is touched only between the two. Nothing else of the program
    changes the environment after this.
*/
class StartOrder
{
public:
    /** Step 1, in main() before the framework starts. */
    void beforeFramework();

    /** Steps 2-4, once the display is open; the language chosen. */
    juce::String onceDisplayIsOpen(const std::function<juce::String()>& chooseLanguage);

    /** Step 2 alone, for a start that ends before its window: the scan's threads end before any alert. */
    void endEarly();

private:
    std::unique_ptr<fontfolder::DefaultFontScan> fontScan;
    std::unique_ptr<cryptostart::EarlyCryptoSetUp> cryptoSetUp;
    // Kept until the application goes, before the display closes.
    std::unique_ptr<cursorstart::EarlyTextCursor> textCursor;
};
} // namespace startorder
