#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's appearance: glass buttons and combo boxes with bold text,
    tooltips as a wide strip across the top of the active window, and tabs
    of a fixed width (an empty caption hides its tab). Everything else is the
    framework's version-4 look. The colours come from the colour scheme and
    colour table that the tabbed view sets. Message thread only.
*/
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The width of every tab that has a caption. */
    static constexpr int tabWidth = 132;

    MyLookAndFeel() = default;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    /** Where a text button's caption is written, in the button. */
    juce::Rectangle<int> buttonTextArea(juce::TextButton& button);
    /** The font a text button's caption is written in: smaller, down to a floor, when it would not fit. */
    juce::Font buttonTextFont(juce::TextButton& button);
    static constexpr float minimumButtonFontHeight = 10.0f;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPosition,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;

    /** A typeface prepared for the font where there is one, else the framework's. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    /** The framework's message boxes: centred on the main window, their message wrapped and selectable. */
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

    /** The alert's box, its icon in a square of its own beside the title (not under it), and its text. */
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    /** Where an alert's icon is drawn: inside the window's top-left corner, left of the title; empty without icon. */
    static juce::Rectangle<int> alertIconArea(const juce::AlertWindow& alert);
    /** Where an alert's title (and the message the framework lays out with it) begins. */
    static constexpr int alertTextLeft = 81;

    /** The base colour of a glass button: focus saturation, then the pressed and highlighted contrast steps. */
    static juce::Colour buttonBaseColour(juce::Colour background, bool hasFocus, bool highlighted, bool pressed);
    /** Each channel multiplied by the factor and truncated; alpha kept. */
    static juce::Colour scaled(juce::Colour colour, float factor);
    /** Each channel c becomes 255 - (255 - c) x factor, truncated; alpha kept. */
    static juce::Colour lightened(juce::Colour colour, float factor);

private:
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour, float maximumWidth);
    static float tooltipLayoutWidth(float fallbackWidth);
};
