// The program started with no card reader, as a real process: its start-up
// alert shows (centred on the main window), and one real click on "Exit" ends
// the program with no further input, under the test display's window manager
// and on a display without one.

#include "tests/app/application/ProgramTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"
#include "views/look/MyLookAndFeel.h"
#include "views/look/ProgramDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace
{
using programtest::Program;
using programtest::TopWindow;

/** Where "Exit" lies in the start-up alert: the program's own alert, laid out here with the program's look. */
juce::Rectangle<int> exitButtonInAlert(juce::Point<int>& alertSize)
{
    MyLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    juce::Rectangle<int> exitBounds;
    {
        const auto alert = programdialogs::makeAlert(
            "ERROR_NO_CARD_READER",
            "A proper card reader and card have not been detected.\nPlease ensure the device is connected and a valid "
            "kavro card is slotted inside.",
            juce::MessageBoxIconType::WarningIcon);
        alert->addButton("Retry", 2, juce::KeyPress(juce::KeyPress::returnKey));
        alert->addButton("Exit", 1, juce::KeyPress(juce::KeyPress::escapeKey));
        alertSize = { alert->getWidth(), alert->getHeight() };
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child);
                button != nullptr && button->getButtonText() == "Exit")
                exitBounds = button->getBounds();
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return exitBounds;
}

juce::Rectangle<int> boundsOf(const TopWindow& window)
{
    return { window.x, window.y, window.width, window.height };
}

bool sameBounds(const TopWindow& one, const TopWindow& other)
{
    return boundsOf(one) == boundsOf(other);
}

bool isStartUpAlert(const std::string& name)
{
    return name == "ERROR_NO_CARD_READER" || name == "ERROR_NO_CARD_IN_READER";
}

class StartUpAlertTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        base = juce::File::createTempFile("start-up-alert");
        ASSERT_TRUE(base.getChildFile("home").createDirectory());
        ASSERT_TRUE(base.getChildFile("run").createDirectory());
        ASSERT_TRUE(base.getChildFile("work").createDirectory());
        ::chmod(path("run").c_str(), 0700);
        if (bare())
            ASSERT_FALSE(bareDisplay.name().empty()) << "no X server of its own";
        else
            ASSERT_TRUE(guitest::windowManagerRuns()) << "the test display runs no window manager";
    }

    void TearDown() override { base.deleteRecursively(); }

    bool bare() const { return GetParam(); }
    std::string display() const { return bare() ? bareDisplay.name() : std::string(); }
    std::string path(const char* name) const { return base.getChildFile(name).getFullPathName().toStdString(); }

    std::vector<std::string> settings() const
    {
        // No card image: no reader at all.
        std::vector<std::string> values { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path("run"), "KAVROLANG=en",
                                          "TARNIL_CARD_IMAGE=" };
        if (bare())
            values.push_back("DISPLAY=" + display());
        return values;
    }

    programtest::BareDisplay bareDisplay;
    juce::File base;
};

TEST_P(StartUpAlertTest, OneClickOnExitEndsTheProgramWithNoFurtherInput)
{
    juce::Point<int> expectedSize;
    const auto exitButton = exitButtonInAlert(expectedSize);
    ASSERT_FALSE(exitButton.isEmpty());

    Program program({}, settings(), path("work"));
    ASSERT_TRUE(program.started());
    TopWindow alert, main;
    ASSERT_TRUE(programtest::waitUntil(
        [&]
        {
            for (const auto& window : programtest::topWindows(display()))
                // Ready for the user: shown and holding the keyboard, as a modal alert does.
                if (window.pid == program.pid() && window.viewable && window.focused && isStartUpAlert(window.name))
                    alert = window;
                else if (window.pid == program.pid() && window.viewable && programtest::isMainWindow(window.name))
                    main = window;
            return !alert.name.empty() && !main.name.empty();
        }))
        << "no start-up alert:" << programtest::describeWindows(display());
    EXPECT_FALSE(program.hasEnded());

    EXPECT_EQ(juce::Point<int>(alert.width, alert.height), expectedSize) << "the alert laid out here differs";
    // Centred on the main window.
    EXPECT_NEAR(alert.x + alert.width / 2, main.x + main.width / 2, 2);
    EXPECT_NEAR(alert.y + alert.height / 2, main.y + main.height / 2, 2);

    // The user clicks what is drawn where it stays: the button shows, the alert holds still (a window manager
    // may still place it) and nothing lies over the button (the main window's face is as light as the button's).
    juce::Point<int> exitOnScreen;
    TopWindow seen;
    ASSERT_TRUE(programtest::waitUntil(
        [&]
        {
            const auto windows = programtest::topWindows(display());
            // Listed from the bottom of the stack to its top.
            const auto now = std::find_if(windows.rbegin(), windows.rend(),
                                          [&](const TopWindow& window)
                                          { return window.pid == program.pid() && isStartUpAlert(window.name); });
            if (now == windows.rend() || !now->viewable)
                return false;
            const bool still = sameBounds(*now, seen);
            seen = *now;
            exitOnScreen = { now->x + exitButton.getCentreX(), now->y + exitButton.getCentreY() };
            const bool covered = std::any_of(windows.rbegin(), now,
                                             [&](const TopWindow& window)
                                             { return window.viewable && boundsOf(window).contains(exitOnScreen); });
            const auto screen = guitest::screenImage(display());
            // Left of the caption, on the button's light face.
            return still && !covered && screen.isValid() &&
                   screen.getPixelAt(now->x + exitButton.getX() + 10, exitOnScreen.y).getBrightness() > 0.5f;
        }))
        << "the alert was never drawn, still and uncovered:" << programtest::describeWindows(display());
    if (!bare())
    {
        EXPECT_TRUE(guitest::saveScreen("startup_card_alert").existsAsFile());
    }
    ASSERT_TRUE(guitest::clickAt(exitOnScreen, display()));
    // Nothing else reaches the display from here on: the alert goes and the program ends by itself.
    const bool closed = programtest::waitUntil(
        [&] { return programtest::countWindows(program.pid(), isStartUpAlert, display()) == 0 || program.hasEnded(); });
    EXPECT_TRUE(closed) << "the click did not close the alert:" << programtest::describeWindows(display());
    // Where the click went shows on the screen it left.
    if (!closed)
        guitest::saveScreen(juce::String("startup_card_alert_not_closed_") + (bare() ? "bare" : "managed"), display());
    ASSERT_TRUE(programtest::waitUntil([&] { return program.hasEnded(); }))
        << "the program did not end after Exit:" << programtest::describeWindows(display());
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, StartUpAlertTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& display)
                         { return display.param ? "WithoutWindowManager" : "UnderWindowManager"; });
} // namespace
