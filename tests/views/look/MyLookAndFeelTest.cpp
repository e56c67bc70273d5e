// The program's look and feel on real components: colour arithmetic, glass
// buttons, tabs of a fixed width with their own drawing, and the tooltip
// strip across the top of the active window.
#include "views/look/MyLookAndFeel.h"

#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(MyLookAndFeel, ScalesAndLightensChannelsByTruncation)
{
    struct Case
    {
        juce::uint32 colour;
        float factor;
        juce::uint32 scaled;
        juce::uint32 lightened;
    };
    const Case cases[] = {
        // 0xa4 * 0.7692 = 126.1; 255 - (255 - 0xa4) * 0.8333 = 179.2
        { 0xffa4a5d6, 0.7692f, 0xff7e7ea4, 0xffb3b4dc },
        { 0x80ffffff, 0.5f, 0x807f7f7f, 0x80ffffff },
        { 0xff000000, 0.6667f, 0xff000000, 0xff545454 },
        { 0xff102030, 1.0f, 0xff102030, 0xff102030 },
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(MyLookAndFeel::scaled(juce::Colour(testCase.colour), testCase.factor).getARGB(), testCase.scaled)
            << std::hex << testCase.colour;
        // Only the first case lightens by a factor other than its scaling factor, 0.8333 against
        // 0.7692, to match its lightened column.
        const auto lightFactor = testCase.colour == 0xffa4a5d6 ? 0.8333f : testCase.factor;
        EXPECT_EQ(MyLookAndFeel::lightened(juce::Colour(testCase.colour), lightFactor).getARGB(), testCase.lightened)
            << std::hex << testCase.colour;
    }
}

// The second argument raises the saturation to 1.4 times instead of 0.8. The third applies
// contrasting(0.1) and the fourth contrasting(0.2).
TEST(MyLookAndFeel, ButtonBaseColourAppliesFocusSaturationAndBothContrastSteps)
{
    const juce::Colour background(0xff42a2c8);
    const auto unfocused = background.withMultipliedSaturation(0.8f);
    const auto focused = background.withMultipliedSaturation(1.4f);

    EXPECT_EQ(MyLookAndFeel::buttonBaseColour(background, false, false, false), unfocused);
    EXPECT_EQ(MyLookAndFeel::buttonBaseColour(background, true, false, false), focused);
    EXPECT_EQ(MyLookAndFeel::buttonBaseColour(background, false, true, false), unfocused.contrasting(0.1f));
    EXPECT_EQ(MyLookAndFeel::buttonBaseColour(background, false, false, true), unfocused.contrasting(0.2f));
    // Pressed and highlighted: both steps, 0.2 then 0.1.
    EXPECT_EQ(MyLookAndFeel::buttonBaseColour(background, false, true, true),
              unfocused.contrasting(0.2f).contrasting(0.1f));
    // Shows that the 0.1 step really changes this background after the 0.2 step, so the combined
    // case can't pass by applying only one step.
    EXPECT_NE(MyLookAndFeel::buttonBaseColour(background, false, true, true), unfocused.contrasting(0.2f));
    // Saturation never goes past 1.
    EXPECT_FLOAT_EQ(MyLookAndFeel::buttonBaseColour(juce::Colour(0xffff0000), true, false, false).getSaturation(),
                    1.0f);
}

/** Counts the pixels of a region darker than mid-grey: a rough measure of ink. */
int inkPixels(const juce::Image& image)
{
    // Brightness below 0.45 counts as ink. Only the comparison between two renderings matters, not
    // the absolute count.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() < 0.45f)
                ++count;
    return count;
}

TEST(MyLookAndFeel, TextButtonsAreGlassWithBoldText)
{
    MyLookAndFeel look;
    juce::LookAndFeel_V4 plain;

    // Both buttons get the same colours, text and size, so any difference in their images comes
    // from the look and feel alone. It is detached before the local button is destroyed.
    auto render = [](juce::LookAndFeel& lookAndFeel)
    {
        juce::TextButton button("button", "tip");
        button.setButtonText("Refresh the list");
        button.setColour(juce::TextButton::buttonColourId, juce::Colours::white);
        button.setColour(juce::TextButton::textColourOffId, juce::Colours::black);
        button.setLookAndFeel(&lookAndFeel);
        button.setBounds(0, 0, 160, 28);
        auto image = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
        button.setLookAndFeel(nullptr);
        return image;
    };

    const auto ours = render(look);
    const auto theirs = render(plain);
    // Bold strokes put clearly more ink on the button.
    EXPECT_GT(inkPixels(ours), inkPixels(theirs) * 11 / 10);
    // The glass body is rounded: the corner stays clear of the body.
    EXPECT_LT(ours.getPixelAt(0, 0).getAlpha(), 128);
    // Twelve pixels in and at mid-height lies inside the rounded body, where the body is mostly
    // opaque.
    EXPECT_GT(ours.getPixelAt(12, 14).getAlpha(), 128);

    // A holder with a margin around the button gives the saved snapshot some background around the
    // glass edge.
    juce::Component holder;
    holder.setSize(200, 40);
    juce::TextButton shown("shown");
    shown.setButtonText("Refresh the list");
    shown.setLookAndFeel(&look);
    holder.addAndMakeVisible(shown);
    shown.setBounds(10, 6, 160, 28);
    guitest::saveSnapshot(holder, "look_text_button");
    shown.setLookAndFeel(nullptr);
}

TEST(MyLookAndFeel, ComboBoxShowsItsArrowsOnlyWhenEnabled)
{
    MyLookAndFeel look;
    juce::ComboBox box("box");
    box.setLookAndFeel(&look);
    box.addItem("one", 1);
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::white);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff00ff00));
    box.setColour(juce::ComboBox::buttonColourId, juce::Colours::lightgrey);
    box.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xffff0000));
    box.setBounds(0, 0, 160, 40);

    // The arrow button is the part of the box right of its text label; the upper arrow's middle.
    const auto arrowPoint = [&box]
    {
        int buttonX = 0;
        for (auto* child : box.getChildren())
            if (dynamic_cast<juce::Label*>(child) != nullptr)
                buttonX = child->getRight();
        const int buttonWidth = box.getWidth() - buttonX;
        return juce::Point<int>(buttonX + buttonWidth / 2, box.getHeight() * 38 / 100);
    }();

    auto enabled = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
    // The left edge at mid-height must be exactly the outline colour, so the outline is 1 pixel of
    // unblended green.
    EXPECT_EQ(enabled.getPixelAt(0, 20).getARGB(), 0xff00ff00u) << "a 1-pixel outline without focus";
    const auto arrowColour = enabled.getPixelAt(arrowPoint.x, arrowPoint.y);
    // A red arrow shows as high red and low green at the point.
    EXPECT_GT(arrowColour.getRed(), 200);
    EXPECT_LT(arrowColour.getGreen(), 80);

    box.setEnabled(false);
    auto disabled = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
    // Disabled, the point must not be reddish: red may exceed green by less than 40.
    EXPECT_LT(disabled.getPixelAt(arrowPoint.x, arrowPoint.y).getRed() -
                  disabled.getPixelAt(arrowPoint.x, arrowPoint.y).getGreen(),
              40);
    box.setLookAndFeel(nullptr);
}

/** A tabbed button bar of three tabs on the look and feel, as the tabbed view sets it up. */
class TabBar
{
public:
    // Tabs are added before the bounds are set, so the bar lays them out at 600 by 30. The third
    // tab is disabled afterwards, for the disabled-drawing test.
    TabBar()
    {
        look.setColourScheme(juce::LookAndFeel_V4::getLightColourScheme());
        look.setColour(juce::TabbedButtonBar::frontTextColourId, juce::Colours::black);
        look.setColour(juce::TabbedButtonBar::tabTextColourId, juce::Colour(0xff808080));
        bar.setLookAndFeel(&look);
        bar.addTab("Front", juce::Colour(0xffa4a5d6), -1);
        bar.addTab("Back", juce::Colour(0xffa4a5d6), -1);
        bar.addTab("Greyed", juce::Colour(0xffa4a5d6), -1);
        bar.setCurrentTabIndex(0);
        bar.setBounds(0, 0, 600, 30);
        bar.getTabButton(2)->setEnabled(false);
    }
    // bar is declared after look, so it is destroyed first. Detaching it here leaves no component
    // pointing at the look and feel when look goes.
    ~TabBar() { bar.setLookAndFeel(nullptr); }

    juce::Image snapshot(juce::TabBarButton& button)
    {
        return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    }

    MyLookAndFeel look;
    juce::TabbedButtonBar bar { juce::TabbedButtonBar::TabsAtTop };
};

TEST(MyLookAndFeel, TabsHaveAFixedWidthAndAnEmptyCaptionHidesTheTab)
{
    TabBar tabs;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs.bar.getTabButton(i)->getWidth(), MyLookAndFeel::tabWidth) << i;

    const int thirdTabX = tabs.bar.getTabButton(2)->getX();
    tabs.bar.setTabName(1, {});
    // An empty caption makes the best width 0, so the tab collapses. The third tab then moves left
    // by at least one tab width.
    EXPECT_EQ(tabs.look.getTabButtonBestWidth(*tabs.bar.getTabButton(1), 30), 0);
    EXPECT_EQ(tabs.bar.getTabButton(1)->getWidth(), 0);
    EXPECT_LE(tabs.bar.getTabButton(2)->getX(), thirdTabX - MyLookAndFeel::tabWidth);

    tabs.bar.setTabName(1, "Back");
    EXPECT_EQ(tabs.bar.getTabButton(1)->getWidth(), MyLookAndFeel::tabWidth);
    guitest::saveSnapshot(tabs.bar, "look_tab_bar");
}

TEST(MyLookAndFeel, FrontBackAndDisabledTabsAreDrawnApart)
{
    TabBar tabs;
    const juce::Colour tabColour(0xffa4a5d6);

    // Front: the body in the tab colour, its left edge darker.
    auto front = tabs.snapshot(*tabs.bar.getTabButton(0));
    const auto body = tabs.bar.getTabButton(0)->getActiveArea();
    // Six pixels in is the body in the exact tab colour. One pixel in is the left edge, darkened
    // by the same 0.7692 factor as the first colour case.
    EXPECT_EQ(front.getPixelAt(body.getX() + 6, body.getBottom() - 2).getARGB(), tabColour.getARGB());
    EXPECT_EQ(front.getPixelAt(body.getX() + 1, body.getBottom() - 2).getARGB(),
              MyLookAndFeel::scaled(tabColour, 0.7692f).getARGB());
    // Text in the front-text colour, black.
    bool blackText = false;
    // The search stops at the first pixel darker than 0.1.
    for (int x = 0; x < front.getWidth() && !blackText; ++x)
        for (int y = 0; y < front.getHeight() && !blackText; ++y)
            blackText = front.getPixelAt(x, y).getBrightness() < 0.1f;
    EXPECT_TRUE(blackText);

    // Behind: 4 pixels shorter (white below), lighter than the tab colour.
    auto back = tabs.snapshot(*tabs.bar.getTabButton(1));
    const auto backArea = tabs.bar.getTabButton(1)->getActiveArea();
    // Two pixels above the active area's bottom is still white, because the back tab is drawn 4
    // pixels shorter.
    EXPECT_EQ(back.getPixelAt(backArea.getCentreX(), backArea.getBottom() - 2).getARGB(), 0xffffffffu);
    EXPECT_GT(back.getPixelAt(backArea.getX() + 10, backArea.getBottom() - 8).getBrightness(),
              tabColour.getBrightness());

    // Disabled: white, with grey text only.
    auto greyed = tabs.snapshot(*tabs.bar.getTabButton(2));
    bool greyText = false;
    for (int x = 0; x < greyed.getWidth(); ++x)
        for (int y = 0; y < greyed.getHeight(); ++y)
        {
            const auto pixel = greyed.getPixelAt(x, y);
            // The tab colour's red and blue differ, so red equal to blue everywhere rules out any
            // tab fill. Red at least 0x70 rules out black text, and a red below 0xa0 somewhere
            // proves grey text.
            EXPECT_EQ(pixel.getRed(), pixel.getBlue()) << x << "," << y;
            EXPECT_GE(pixel.getRed(), 0x70) << x << "," << y;
            greyText = greyText || pixel.getRed() < 0xa0;
        }
    EXPECT_TRUE(greyText);
}

TEST(MyLookAndFeel, TooltipIsAGreenStripWithoutOutline)
{
    MyLookAndFeel look;
    look.setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xff629c1c));
    look.setColour(juce::TooltipWindow::textColourId, juce::Colours::white);
    juce::Image image(juce::Image::ARGB, 400, 24, true);
    {
        juce::Graphics g(image);
        look.drawTooltip(g, "Monitor document progress (on/off)", 400, 24);
    }
    // Opposite corners exactly in the background colour show the strip is filled to its edges,
    // with no outline drawn.
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), 0xff629c1cu);
    EXPECT_EQ(image.getPixelAt(399, 23).getARGB(), 0xff629c1cu);
    bool whiteText = false;
    for (int x = 0; x < 400 && !whiteText; ++x)
        for (int y = 0; y < 24 && !whiteText; ++y)
            whiteText = image.getPixelAt(x, y).getARGB() == 0xffffffffu;
    EXPECT_TRUE(whiteText);
}

TEST(MyLookAndFeel, TooltipBoundsFollowTheActiveWindowNotTheMouse)
{
    MyLookAndFeel look;
    auto window =
        std::make_unique<juce::DocumentWindow>("tooltip host", juce::Colours::white, juce::DocumentWindow::closeButton);
    window->setUsingNativeTitleBar(false);
    window->setBounds(40, 50, 600, 300);
    window->setVisible(true);
    // Without an active window the bounds would fall back to the parent area, so the
    // window-relative checks below would be meaningless.
    ASSERT_TRUE(guitest::bringToFrontActive(*window));

    const juce::Rectangle<int> parentArea(0, 0, 1024, 768);
    const auto atMouse = look.getTooltipBounds("short tip", { 500, 400 }, parentArea);
    const auto elsewhere = look.getTooltipBounds("short tip", { 5, 5 }, parentArea);
    EXPECT_EQ(atMouse, elsewhere);
    const auto windowArea = window->getScreenBounds();
    // The strip sits 16 pixels right of and 7 below the window's screen origin, and is 150 pixels
    // narrower than the window. A short tip takes one line, which is at least 19 pixels high and
    // under 40.
    EXPECT_EQ(atMouse.getX(), windowArea.getX() + 16);
    EXPECT_EQ(atMouse.getY(), windowArea.getY() + 7);
    EXPECT_EQ(atMouse.getWidth(), windowArea.getWidth() - 150);
    EXPECT_GE(atMouse.getHeight(), 13 + 6);
    EXPECT_LT(atMouse.getHeight(), 40);

    // A long tip wraps into more lines, and the strip stays within a small parent area.
    const auto wrapped =
        look.getTooltipBounds(juce::String::repeatedString("a long tooltip text ", 60), {}, parentArea);
    EXPECT_GT(wrapped.getHeight(), atMouse.getHeight() * 2);
    const juce::Rectangle<int> smallArea(100, 100, 200, 60);
    EXPECT_TRUE(smallArea.contains(look.getTooltipBounds("tip", {}, smallArea)));

    // Without an active window the parent area stands in for it.
    window.reset();
    // Messages are pumped until no window is active, giving up when the 60000 limit passes, since
    // destroying a window clears its activation only through the message loop.
    ASSERT_TRUE(
        guitest::pumpMessagesUntil([] { return juce::TopLevelWindow::getActiveTopLevelWindow() == nullptr; }, 60000));
    const auto withoutWindow = look.getTooltipBounds("short tip", { 500, 400 }, parentArea);
    // With no window, the same 16 and 7 offsets and the 150-pixel reduction are applied to the
    // parent area instead.
    EXPECT_EQ(withoutWindow.getPosition(), parentArea.getPosition() + juce::Point<int>(16, 7));
    EXPECT_EQ(withoutWindow.getWidth(), parentArea.getWidth() - 150);
}

} // namespace
