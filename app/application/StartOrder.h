#pragma once

#include "app/application/CardStart.h"
#include "app/application/CryptoStart.h"
#include "app/application/CursorStart.h"
#include "app/application/FontFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AppController;

namespace startorder
{
/**
    The program's start, in its order, and why that order holds.

    1. main(), before the framework, while the program has no other thread:
       the language is chosen (reading the system's language sets the C
       library's locale) and the font folder too (JUCE_FONT_PATH, set for
       the process's life); then the display is opened and the framework's
       desktop made. Then, each on a thread of its own, the longest wait
       before the window: the card's test (OpenSSL is set up as the
       services are made, then the card is tested through the card-reader
       kit: the window's title names the holder), or, for a start that
       leaves the card alone, OpenSSL's set-up; and, only where the font
       folder holds other fonts than DejaVu's, the font scan.
    2. Once the display is open: the font scan ends, before anything draws
       or measures text, and the default family's faces are offered (read
       when text first needs them); the I-beam cursor is made on a thread
       of its own while the controller and the window are made.
    3. The controller is made, then the window with its first view, while
       the card's thread still makes the services; then the controller
       takes the services and the card's test, and the window is shown
       without waiting for the test: the first start message waits for its
       result while the message loop runs (the window paints, what comes
       meanwhile is held), and titles the window with the holder once the
       card answered. Then the instance server listens for later starts
       (the application does both).

    The invariant, stated once: OpenSSL's set-up, the card-reader kit, the
    cursor library, libcurl and the font scan read the environment, and
    the program formats text on several threads, so the environment and
    the locale change only in step 1, before the first thread starts;
    nothing of the program changes them after that. The framework as the
    program builds it starts no helper for the desktop's settings (see
    gui/CMakeLists.txt); the desktop is still made before the first thread
    starts, so that a framework that forks for them does it while the
    program has one thread. The framework's list of fonts is made by the
    font scan alone when there is one: nothing draws or measures text
    before it ended.
*/
class StartOrder
{
public:
    /** Whether the start goes on to its window: only then is the card tested ahead. */
    enum class Card
    {
        testAhead,
        leaveAlone
    };

    /** Step 1, in main() before the framework starts; openDisplay runs before the first thread starts. */
    void beforeFramework(const std::function<juce::String()>& chooseLanguage, Card card,
                         const std::function<void()>& openDisplay);

    /**
        The framework started on this thread, the display opened and the desktop made (the desktop's settings
        read, and the helpers asked), when DISPLAY names a display; nothing when it names none.
    */
    static void openDisplay();

    /** Step 2, once the display is open: the language chosen in step 1, or chosen now when the start began here. */
    juce::String onceDisplayIsOpen(const std::function<juce::String()>& chooseLanguage);

    /** Makes the services on the card's thread; by default cardstart::programServices(). */
    using ServicesMaker = cardstart::EarlyCardTest::ServicesMaker;
    explicit StartOrder(ServicesMaker makeServices = {});

    /**
        Step 3, first half: the controller, without its services, so that the window and its first view are
        made while the card's thread still makes them. Message thread, after step 2.
    */
    std::unique_ptr<AppController> makeControllerAhead();
    /**
        Step 3, second half: the controller takes the services made in step 1 (waiting for them), the card's test
        handed to it; or, when the start began here, services made now, the card's test started now. Throws what
        making the services throws.
    */
    void giveServices(AppController& controller);

    /** For a start that ends before its window: the start's threads end before any alert. */
    void endEarly();

private:
    ServicesMaker servicesMaker;
    juce::String language;
    bool languageChosen = false;
    std::unique_ptr<cryptostart::EarlyCryptoSetUp> cryptoSetUp;
    std::unique_ptr<cardstart::EarlyCardTest> cardTest;
    std::unique_ptr<fontfolder::DefaultFontScan> fontScan;
    // Kept until the application goes, before the display closes.
    std::unique_ptr<cursorstart::EarlyTextCursor> textCursor;
};
} // namespace startorder
