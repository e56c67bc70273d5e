// Every dialog opens over the main window, also while that window does not
// count as showing (minimised, hidden at the quit): the framework would
// otherwise put a dialog of no owner wherever it likes, away from the window
// the holder looks at and where a click aimed at its buttons lands.
#include "app/control/common/FramedFileChooser.h"
#include "app/control/common/PortalCallWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"
#include "views/look/MyLookAndFeel.h"
#include "views/look/ProgramDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>

namespace
{
/** Notes where the first modal dialog of the kind shows on the screen, then closes it. */
class ModalDialogWatch : public juce::Timer
{
public:
    explicit ModalDialogWatch(std::function<bool(juce::Component&)> isTheDialog) : matches(std::move(isTheDialog))
    {
        startTimer(20);
    }
    ~ModalDialogWatch() override { stopTimer(); }

    void timerCallback() override
    {
        auto* dialog = juce::Component::getCurrentlyModalComponent();
        if (dialog == nullptr || !dialog->isShowing() || !matches(*dialog))
            return;
        stopTimer();
        shownAt = dialog->getScreenBounds();
        closing();
        dialog->exitModalState(0);
    }

    std::function<bool(juce::Component&)> matches;
    std::function<void()> closing = [] {};
    std::optional<juce::Rectangle<int>> shownAt;
};

bool isAlert(juce::Component& dialog)
{
    return dynamic_cast<juce::AlertWindow*>(&dialog) != nullptr;
}

bool isChooser(juce::Component& dialog)
{
    return dynamic_cast<juce::FileChooserDialogBox*>(&dialog) != nullptr;
}

/**
    A window as the program makes its main one: whole off the desktop, then put on it with a title bar. On the
    desktop first, it would be made anew and mapped at once, at the screen's corner.
*/
std::unique_ptr<juce::DocumentWindow> makeTitledWindow(const juce::String& title, juce::Rectangle<int> bounds)
{
    auto window =
        std::make_unique<juce::DocumentWindow>(title, juce::Colours::white, juce::DocumentWindow::closeButton, false);
    window->setContentOwned(new juce::Component(), false);
    window->setUsingNativeTitleBar(true);
    window->setBounds(bounds);
    window->addToDesktop();
    window->setVisible(true);
    return window;
}

/** Asks a question over the main window, as the program does; answers where it showed. */
std::optional<juce::Rectangle<int>> whereAQuestionShows()
{
    ModalDialogWatch watch(isAlert);
    juce::AlertWindow question("Seal the Document", "The seal makes the document definitive",
                               juce::MessageBoxIconType::InfoIcon, programdialogs::mainWindow());
    question.addButton("Seal", 1);
    question.addButton("Cancel", 0);
    EXPECT_EQ(question.runModalLoop(), 0);
    return watch.shownAt;
}

/** Centred on the place, give or take the frame the window manager puts around a window (its title bar). */
void expectCentredOn(const std::optional<juce::Rectangle<int>>& dialog, juce::Rectangle<int> place)
{
    constexpr int frameAllowance = 32;
    ASSERT_TRUE(dialog.has_value()) << "no dialog showed";
    const auto offset = dialog->getCentre() - place.getCentre();
    EXPECT_TRUE(std::abs(offset.x) <= frameAllowance && std::abs(offset.y) <= frameAllowance)
        << dialog->toString() << " over " << place.toString();
}

enum class AbsentWindow
{
    minimised,
    hidden
};

class DialogOverMainWindowTest : public ::testing::TestWithParam<AbsentWindow>
{
protected:
    void SetUp() override
    {
        if (GetParam() == AbsentWindow::minimised && !guitest::windowManagerRuns())
            GTEST_SKIP() << "minimising is the window manager's, and the display runs none";
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        // Well off the middle of the screen, where the framework puts dialogs of no owner.
        window = makeTitledWindow("Tarnil main", { 40, 60, 640, 480 });
        programdialogs::setMainContent(window->getContentComponent());
        ASSERT_TRUE(guitest::bringToFrontActive(*window));
        // Mapped once, with the size asked for; the window manager puts its frame's corner where the window's was.
        ASSERT_EQ(window->getWidth(), 640);
        ASSERT_EQ(window->getHeight(), 480);
        shownBounds = window->getScreenBounds();
        auto* content = window->getContentComponent();
        if (GetParam() == AbsentWindow::minimised)
            window->setMinimised(true);
        else
            window->setVisible(false);
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !content->isShowing(); }, 60000));
    }

    void TearDown() override
    {
        programdialogs::setMainContent(nullptr);
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    void expectOverTheWindow(const std::optional<juce::Rectangle<int>>& dialog) const
    {
        expectCentredOn(dialog, shownBounds);
    }

    MyLookAndFeel look;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::Rectangle<int> shownBounds;
};

TEST_P(DialogOverMainWindowTest, AMessageBoxOpensOverTheMainWindow)
{
    ModalDialogWatch watch(isAlert);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error",
                                           "Sealed Document fails to be saved", "OK");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return watch.shownAt.has_value(); }, 60000));
    expectOverTheWindow(watch.shownAt);
}

TEST_P(DialogOverMainWindowTest, AQuestionOpensOverTheMainWindow)
{
    expectOverTheWindow(whereAQuestionShows());
}

TEST_P(DialogOverMainWindowTest, AProgressWindowOpensOverTheMainWindow)
{
    std::atomic<bool> seen { false };
    ModalDialogWatch watch(isAlert);
    watch.closing = [&] { seen = true; };
    // The call lasts until the window was seen; the cap only ends a hung test.
    try
    {
        PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                              [&]
                              {
                                  for (int turn = 0; turn < 6000 && !seen; ++turn)
                                      juce::Thread::sleep(10);
                              });
    }
    catch (const PortalCallWindow::Cancelled&)
    {
        // Closing the window while the call still runs counts as a cancel.
    }
    expectOverTheWindow(watch.shownAt);
}

TEST_P(DialogOverMainWindowTest, TheFileChooserOpensOverTheMainWindow)
{
    ModalDialogWatch watch(isChooser);
    const auto chosen = framedfilechooser::chooseFileToOpen(
        "Import a File", juce::File::getSpecialLocation(juce::File::tempDirectory), "*");
    EXPECT_EQ(chosen, juce::File());
    expectOverTheWindow(watch.shownAt);
}

// The window manager moved the window while another had the keyboard, as it does while it frames a new window; the
// holder then took the window into use and minimised it. A dialog opens where the holder last saw it.
TEST(DialogOverMovedWindow, ADialogOpensWhereTheWindowWasWhenLastInUse)
{
    if (!guitest::windowManagerRuns())
        GTEST_SKIP() << "minimising is the window manager's, and the display runs none";
    MyLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    auto window = makeTitledWindow("Tarnil main", { 40, 60, 640, 480 });
    programdialogs::setMainContent(window->getContentComponent());
    ASSERT_TRUE(guitest::bringToFrontActive(*window));
    const auto firstPlace = window->getScreenBounds();
    SCOPED_TRACE("first shown at " + firstPlace.toString().toStdString());

    auto other = makeTitledWindow("Another program", { 760, 600, 300, 200 });
    ASSERT_TRUE(guitest::bringToFrontActive(*other));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !window->getPeer()->isFocused(); }, 60000));
    window->setTopLeftPosition(firstPlace.getX() + 300, firstPlace.getY() + 200);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return window->getScreenX() >= firstPlace.getX() + 250; }, 60000))
        << window->getScreenBounds().toString();

    ASSERT_TRUE(guitest::bringToFrontActive(*window));
    ASSERT_TRUE(guitest::deliverPostedMessages());
    const auto usedPlace = window->getScreenBounds();
    window->setMinimised(true);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !window->getContentComponent()->isShowing(); }, 60000));

    expectCentredOn(whereAQuestionShows(), usedPlace);

    programdialogs::setMainContent(nullptr);
    other.reset();
    window.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    EXPECT_TRUE(guitest::deliverPostedMessages());
}

INSTANTIATE_TEST_SUITE_P(AbsentWindows, DialogOverMainWindowTest,
                         ::testing::Values(AbsentWindow::minimised, AbsentWindow::hidden),
                         [](const ::testing::TestParamInfo<AbsentWindow>& absent)
                         { return std::string(absent.param == AbsentWindow::minimised ? "minimised" : "hidden"); });
} // namespace
