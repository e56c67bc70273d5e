// Where the program's dialogs show and how their text reads, with the tabbed
// view in a main window that does not sit in the middle of the screen: every
// alert is centred on that window, answers real clicks and keys there, and a
// long message (a request address) wraps and can be selected whole.
#include "views/tabs/TabsView.h"

#include "app/control/AppController.h"
#include "services/factory/ServiceFactory.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"
#include "views/look/MyLookAndFeel.h"
#include "views/look/ProgramDialogs.h"
#include "views/look/WrappedMessageText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const juce::String longAddress = "http://127.0.0.1:8080/account/owner/0.26.0.250.512/store/0/tarnil/"
                                 "P2027-00000001.1/token?with-a-long-unbroken-tail-that-no-line-can-hold-whole";

/** The lines of the text as the editor shows them, read from where it puts each character. */
juce::StringArray shownLines(juce::TextEditor& text)
{
    const auto shown = text.getText();
    juce::StringArray lines;
    int lineStart = 0;
    int lineY = text.getCaretRectangleForCharIndex(0).getY();
    for (int index = 1; index <= shown.length(); ++index)
    {
        const int y = index < shown.length() ? text.getCaretRectangleForCharIndex(index).getY() : -1;
        if (y != lineY)
        {
            lines.add(shown.substring(lineStart, index));
            lineStart = index;
            lineY = y;
        }
    }
    return lines;
}

class DialogPlacementTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>());
    }
    static void TearDownTestSuite() { controller.reset(); }

    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow>("Tarnil dialogs", juce::Colours::white,
                                                        juce::DocumentWindow::closeButton);
        window->setContentOwned(new TabsView(*controller, "en"), true);
        window->setUsingNativeTitleBar(false);
        // Well off the middle of the screen, where the framework would put a dialog of its own accord.
        window->setBounds(40, 60, 640, 480);
        window->setVisible(true);
        ASSERT_TRUE(guitest::bringToFrontActive(*window));
    }

    void TearDown() override
    {
        window.reset();
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    /** Waits for an alert to be shown and active on the screen. */
    juce::AlertWindow* shownAlert()
    {
        juce::AlertWindow* alert = nullptr;
        guitest::pumpMessagesUntil(
            [&]
            {
                alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                return alert != nullptr && alert->isShowing() && alert->getPeer() != nullptr &&
                       alert->getPeer()->isFocused();
            },
            60000);
        return alert;
    }

    static juce::Button* buttonOf(juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child);
                button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    void expectCentredOnTheWindow(juce::AlertWindow& alert)
    {
        const auto centre = alert.getScreenBounds().getCentre();
        const auto windowCentre = window->getScreenBounds().getCentre();
        EXPECT_NEAR(centre.x, windowCentre.x, 2) << alert.getScreenBounds().toString();
        EXPECT_NEAR(centre.y, windowCentre.y, 2) << alert.getScreenBounds().toString();
    }

    static inline std::unique_ptr<AppController> controller;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(DialogPlacementTest, AMessageBoxIsCentredOnTheMainWindowAndAnswersRealClicksAndKeys)
{
    const std::pair<const char*, juce::StringArray> answers[] = { { "click OK", {} }, { "Escape", { "Escape" } } };
    for (const auto& [how, keys] : answers)
    {
        SCOPED_TRACE(how);
        int result = -1;
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "File already exists",
                                           "Are you sure you want to overwrite it?", "OK", "Cancel", nullptr,
                                           juce::ModalCallbackFunction::create([&](int answer) { result = answer; }));
        auto* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        expectCentredOnTheWindow(*alert);
        if (keys.isEmpty())
        {
            auto* ok = buttonOf(*alert, "OK");
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(guitest::clickOn(*ok));
        }
        else
        {
            ASSERT_TRUE(guitest::pressKeys(keys));
        }
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return result >= 0; }, 60000));
        EXPECT_EQ(result, keys.isEmpty() ? 1 : 0);
    }
}

TEST_F(DialogPlacementTest, ALongMessageWrapsInsideTheAlertAndCanBeSelectedWhole)
{
    const auto message = "Cause : ERROR: the request failed - " + longAddress + " - Recv failure: Connection reset";
    auto alert = programdialogs::makeAlert("OPEN Document Failure", message, juce::MessageBoxIconType::WarningIcon);
    alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::escapeKey));
    alert->enterModalState(true);
    ASSERT_EQ(shownAlert(), alert.get());
    expectCentredOnTheWindow(*alert);
    EXPECT_EQ(alert->getDescription(), "OPEN Document Failure. " + message);

    auto* text = programdialogs::messageTextOf(*alert);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(alert->getLocalBounds().contains(text->getBounds())) << text->getBounds().toString();
    const juce::Font font = text->getFont();
    EXPECT_GT(font.getStringWidthFloat(longAddress), float(text->getWidth())) << "the address cannot fit one line";
    // Every line fits: the editor scrolls nothing sideways and shows all lines at once.
    EXPECT_LE(text->getTextWidth(), text->getWidth());
    EXPECT_LE(text->getTextHeight(), text->getHeight());
    EXPECT_GE(text->getTextHeight(), 3 * int(font.getHeight()));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->getMessage(), message);

    // No line ends inside a word: the address breaks after its slashes, hyphens and query mark.
    const auto lines = shownLines(*text);
    ASSERT_GE(lines.size(), 3) << lines.joinIntoString("|");
    for (int index = 1; index < lines.size(); ++index)
    {
        const auto before = lines[index - 1].trimCharactersAtEnd("\n");
        const auto after = lines[index];
        ASSERT_TRUE(before.isNotEmpty() && after.isNotEmpty());
        EXPECT_FALSE(juce::CharacterFunctions::isLetterOrDigit(before.getLastCharacter()) &&
                     juce::CharacterFunctions::isLetterOrDigit(after[0]))
            << "\"" << before << "\" | \"" << after << "\"";
    }
    const bool brokenAtAMark = std::any_of(
        lines.begin(), lines.end(),
        [](const juce::String& line) { return juce::String("/-?").containsChar(line.trimEnd().getLastCharacter()); });
    EXPECT_TRUE(brokenAtAMark) << lines.joinIntoString("|");

    // Selected whole with the keys and copied, it is the message as given, without the lines' breaks.
    juce::SystemClipboard::copyTextToClipboard("before the copy");
    ASSERT_TRUE(guitest::clickOn(*text));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return text->hasKeyboardFocus(false); }, 60000));
    ASSERT_TRUE(guitest::pressKeys({ "ctrl+a" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return text->getHighlightedRegion().getLength() == text->getTotalNumChars(); }, 60000));
    EXPECT_TRUE(text->keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), message);
    // Part of it: from inside the address to past its end.
    const int from = text->getText().indexOf("owner");
    const int to = text->getText().indexOf("Connection");
    text->setHighlightedRegion({ from, to });
    EXPECT_EQ(text->getSelectedMessage(),
              message.fromFirstOccurrenceOf("owner", true, false).upToFirstOccurrenceOf("Connection", false, false));

    // The picture once the alert is drawn (its face is white, an undrawn window black).
    const auto face = alert->getScreenBounds().getCentre().withY(alert->getScreenY() + 8);
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&] { return guitest::screenImage().getPixelAt(face.x, face.y).getBrightness() > 0.5f; }, 60000));
    EXPECT_TRUE(guitest::saveScreen("alert_long_message").existsAsFile());
    alert->exitModalState(1);
    EXPECT_TRUE(guitest::deliverPostedMessages());
}

// Each icon keeps a square of its own inside the window's corner, left of the title: nothing of it is cut off
// by the window's edge, and the title's first letter lies right of it.
TEST_F(DialogPlacementTest, AnAlertsIconLiesBesideItsTitleAndInsideTheWindow)
{
    const struct
    {
        juce::MessageBoxIconType icon;
        juce::Colour colour; // the icon's translucent colour
    } rows[] = { { juce::MessageBoxIconType::WarningIcon, juce::Colour(0x66ff2a00) },
                 { juce::MessageBoxIconType::InfoIcon, juce::Colour(0xff00b0b9).withAlpha(0.4f) } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.icon));
        auto alert =
            programdialogs::makeAlert("Communication Error", "The portal did not answer; try again later", row.icon);
        alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::escapeKey));
        alert->enterModalState(true);
        ASSERT_EQ(shownAlert(), alert.get());
        const auto near = [](juce::Colour a, juce::Colour b)
        {
            return std::abs(a.getRed() - b.getRed()) < 24 && std::abs(a.getGreen() - b.getGreen()) < 24 &&
                   std::abs(a.getBlue() - b.getBlue()) < 24;
        };
        // The icon's pixels (its colour over the alert's face) and the title's first letter, once both are drawn.
        juce::Rectangle<int> icon;
        int titleLeft = 0;
        const auto drawn = alert->findColour(juce::AlertWindow::backgroundColourId).overlaidWith(row.colour);
        const auto scan = [&]
        {
            // Looked up at each look: the window manager may still move a window it has just framed.
            const auto origin = alert->getScreenPosition();
            const auto screen = guitest::screenImage();
            icon = {};
            titleLeft = alert->getWidth();
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < alert->getWidth() / 2; ++x)
                {
                    const auto pixel = screen.getPixelAt(origin.x + x, origin.y + y);
                    if (near(pixel, drawn))
                        icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                              : icon.getUnion(juce::Rectangle<int>(x, y, 1, 1));
                    if (y >= 30 && y < 50 && pixel.getBrightness() < 0.3f)
                        titleLeft = std::min(titleLeft, x);
                }
            return !icon.isEmpty() && titleLeft < alert->getWidth();
        };
        ASSERT_TRUE(guitest::pumpMessagesUntil(scan, 60000))
            << "no icon drawn in " << drawn.toDisplayString(false) << " or no title";
        EXPECT_GE(icon.getX(), 6) << icon.toString();
        EXPECT_GE(icon.getY(), 6) << icon.toString();
        EXPECT_GE(icon.getHeight(), 32) << icon.toString();
        EXPECT_LT(icon.getRight(), titleLeft) << icon.toString() << " title from x " << titleLeft;
        EXPECT_TRUE(alert->getLocalBounds().reduced(4).contains(MyLookAndFeel::alertIconArea(*alert)));
        if (row.icon == juce::MessageBoxIconType::WarningIcon)
        {
            EXPECT_TRUE(guitest::saveScreen("alert_icon_beside_title").existsAsFile());
        }
        alert->exitModalState(1);
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }
}
// The framework may read a new window's place mid-way through the window manager's framing (the screen's
// corner) and move it there at its next layout: an alert goes back over its place until the holder presses on it,
// and then stays where the holder drags it.
TEST_F(DialogPlacementTest, AnAlertMovedAwayBeforeTheHolderTouchedItGoesBackOverTheWindow)
{
    auto alert = programdialogs::makeAlert("Status", "The portal did not answer", juce::MessageBoxIconType::InfoIcon);
    alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::escapeKey));
    alert->enterModalState(true);
    ASSERT_EQ(shownAlert(), alert.get());
    expectCentredOnTheWindow(*alert);
    const auto placed = alert->getScreenBounds().getCentre();
    alert->setTopLeftPosition(0, 0);
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&] { return alert->getScreenBounds().getCentre().getDistanceFrom(placed) <= 2; }, 60000))
        << alert->getScreenBounds().toString();

    // A press on its face (not a button) and a drag: the place is the holder's.
    const auto grip = alert->getScreenPosition() + juce::Point<int>(alert->getWidth() / 2, 8);
    ASSERT_TRUE(
        guitest::xdotool({ "mousemove", juce::String(grip.x), juce::String(grip.y), "mousedown", "1", "mousemove",
                           juce::String(grip.x + 120), juce::String(grip.y + 90), "mouseup", "1" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return alert->getScreenBounds().getCentre().getDistanceFrom(placed) > 50; }, 60000))
        << "the drag did not move it: " << alert->getScreenBounds().toString();
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_GT(alert->getScreenBounds().getCentre().getDistanceFrom(placed), 50) << "put back after the holder's drag";
    alert->exitModalState(0);
}
} // namespace
