/*
 * Draws the program's buttons, combo boxes, tooltips, tabs and alert boxes on top of the
 * framework's version-4 look, and answers typeface requests from the prepared typefaces before the
 * framework's own. Buttons and combo boxes share buttonBaseColour and a glass lozenge. A text
 * button's caption area and font both start from the same bold font, so the shrunk font is
 * measured against the area it is drawn in. Tooltips are laid out twice by layoutTooltipText, once
 * in getTooltipBounds to size the strip and again in drawTooltip to draw it. Alerts are built by
 * programdialogs::makeAlert, and drawAlertBox places its icon and text with alertIconArea and
 * alertTextLeft.
 */
#include "views/look/MyLookAndFeel.h"

#include "views/look/PreparedTypefaces.h"
#include "views/look/ProgramDialogs.h"

using namespace juce;

namespace
{
// Bold text of this height is used both when a tooltip is measured and when it is drawn, so the
// two layouts agree.
constexpr float tooltipFontHeight = 13.0f;
// How much narrower than the active window a tooltip strip is, and where it sits in it.
constexpr int tooltipWidthMargin = 150;
// Measured from the active window's left and top edges; getTooltipBounds then clamps the result
// into the parent area.
constexpr int tooltipLeftOffset = 16;
constexpr int tooltipTopOffset = 7;
} // namespace

Typeface::Ptr MyLookAndFeel::getTypefaceForFont(const Font& font)
{
    // Only a font of the default sans-serif name whose style has an offer gets a prepared
    // typeface; a null answer falls through to the framework.
    if (auto prepared = preparedtypefaces::forFont(font))
        return prepared;
    return LookAndFeel_V4::getTypefaceForFont(font);
}

Colour MyLookAndFeel::buttonBaseColour(Colour background, bool hasFocus, bool highlighted, bool pressed)
{
    // Saturation is set first. Pressed and highlighted steps add up when both are true, giving a
    // 0.2 then a 0.1 contrast.
    Colour base = background.withMultipliedSaturation(hasFocus ? 1.4f : 0.8f);
    if (pressed)
        base = base.contrasting(0.2f);
    if (highlighted)
        base = base.contrasting(0.1f);
    return base;
}

Colour MyLookAndFeel::scaled(Colour colour, float factor)
{
    // Truncates rather than rounds. For example, a red of 200 at factor 0.6667 gives 133.34, which
    // becomes 133.
    return Colour((uint8)(colour.getRed() * factor), (uint8)(colour.getGreen() * factor),
                  (uint8)(colour.getBlue() * factor), colour.getAlpha());
}

Colour MyLookAndFeel::lightened(Colour colour, float factor)
{
    // Factor 1 keeps the colour and 0 gives white. For example, a channel of 100 at 0.8333 gives
    // 255 - 155 x 0.8333 = 125.84, which becomes 125.
    auto channel = [factor](uint8 c) { return (uint8)(255.0f - (255.0f - (float)c) * factor); };
    return Colour(channel(colour.getRed()), channel(colour.getGreen()), channel(colour.getBlue()), colour.getAlpha());
}

void MyLookAndFeel::drawButtonBackground(Graphics& g, Button& button, const Colour& backgroundColour,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Disabled buttons get the thinnest outline, and a pressed or hovered button the thickest.
    const float outlineThickness =
        !button.isEnabled() ? 0.4f : ((shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted) ? 1.4f : 0.8f);
    const float halfThickness = outlineThickness * 0.5f;

    // A free edge is inset by half the outline so the stroke stays inside the button. A connected
    // edge is inset by only 0.1 so neighbouring buttons meet.
    const float indentLeft = button.isConnectedOnLeft() ? 0.1f : halfThickness;
    const float indentRight = button.isConnectedOnRight() ? 0.1f : halfThickness;
    const float indentTop = button.isConnectedOnTop() ? 0.1f : halfThickness;
    const float indentBottom = button.isConnectedOnBottom() ? 0.1f : halfThickness;

    // A disabled button's colour is drawn at half alpha.
    const Colour base = buttonBaseColour(backgroundColour, button.hasKeyboardFocus(true), shouldDrawButtonAsHighlighted,
                                         shouldDrawButtonAsDown)
                            .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);

    drawGlassLozenge(g, indentLeft, indentTop, (float)button.getWidth() - indentLeft - indentRight,
                     (float)button.getHeight() - indentTop - indentBottom, base, outlineThickness, -0.5f,
                     button.isConnectedOnLeft(), button.isConnectedOnRight(), button.isConnectedOnTop(),
                     button.isConnectedOnBottom());
}

Rectangle<int> MyLookAndFeel::buttonTextArea(TextButton& button)
{
    // This is the same bold font that buttonTextFont starts from, so the indents here match the
    // caption's size before any shrinking.
    const Font font(getTextButtonFont(button, button.getHeight()).boldened());
    // The vertical indent is at most 4 pixels and less on short buttons: a 10-pixel button gets
    // proportionOfHeight(0.3) = 3.
    const int yIndent = jmin(4, button.proportionOfHeight(0.3f));
    // A connected side uses a quarter of cornerSize instead of half, and each side's indent is
    // capped by 0.6 of the font height.
    const int cornerSize = jmin(button.getHeight(), button.getWidth()) / 4;

    const int fontHeight = roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    // On a narrow button the width can come out zero or negative; drawButtonText skips drawing
    // then.
    return { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - yIndent * 2 };
}

Font MyLookAndFeel::buttonTextFont(TextButton& button)
{
    Font font(getTextButtonFont(button, button.getHeight()).boldened());
    // A caption longer than its button (a translation, a narrow window) is written smaller rather than squeezed.
    const float width = static_cast<float>(buttonTextArea(button).getWidth());
    const auto text = button.getButtonText();
    // Half-point steps, with the jmax, end exactly on the floor, so the loop always stops. A
    // caption still too wide at the floor is left to drawFittedText, which may use two lines.
    while (font.getHeight() > minimumButtonFontHeight && font.getStringWidthFloat(text) > width)
        font.setHeight(jmax(minimumButtonFontHeight, font.getHeight() - 0.5f));
    return font;
}

void MyLookAndFeel::drawButtonText(Graphics& g, TextButton& button, bool, bool)
{
    g.setFont(buttonTextFont(button));
    // A toggled-on button takes the on text colour.
    g.setColour(button.findColour(button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    const auto area = buttonTextArea(button);
    if (area.getWidth() > 0)
        g.drawFittedText(button.getButtonText(), area, Justification::centred, 2);
}

void MyLookAndFeel::drawComboBox(Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                 int buttonW, int buttonH, ComboBox& box)
{
    g.fillAll(box.findColour(ComboBox::backgroundColourId));

    // Only an enabled box with keyboard focus gets the 2-pixel border in the button colour; any
    // other box gets a 1-pixel outline.
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(ComboBox::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }

    const float outlineThickness = !box.isEnabled() ? 0.3f : (isButtonDown ? 1.2f : 0.5f);
    const Colour base =
        buttonBaseColour(box.findColour(ComboBox::buttonColourId), box.hasKeyboardFocus(true), false, isButtonDown)
            .withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.5f);

    // The lozenge is inset by the outline thickness on every side. All four edges are flagged as
    // connected, the same flags drawButtonBackground takes from a button.
    drawGlassLozenge(g, (float)buttonX + outlineThickness, (float)buttonY + outlineThickness,
                     (float)buttonW - outlineThickness * 2.0f, (float)buttonH - outlineThickness * 2.0f, base,
                     outlineThickness, -1.0f, true, true, true, true);

    if (box.isEnabled())
    {
        const float x = (float)buttonX;
        const float y = (float)buttonY;
        const float w = (float)buttonW;
        const float h = (float)buttonH;

        Path arrows;
        // These are two triangles across 30% to 70% of the button's width: one pointing up between
        // 25% and 45% of its height, one pointing down between 75% and 55%. This leaves a gap at
        // the middle.
        arrows.addTriangle(x + w * 0.5f, y + h * 0.25f, x + w * 0.7f, y + h * 0.45f, x + w * 0.3f, y + h * 0.45f);
        arrows.addTriangle(x + w * 0.5f, y + h * 0.75f, x + w * 0.7f, y + h * 0.55f, x + w * 0.3f, y + h * 0.55f);

        g.setColour(box.findColour(ComboBox::arrowColourId));
        g.fillPath(arrows);
    }
}

// Called from drawTooltip; without an active window the tooltip's own width is used.
float MyLookAndFeel::tooltipLayoutWidth(float fallbackWidth)
{
    if (auto* window = TopLevelWindow::getActiveTopLevelWindow())
        return (float)(window->getScreenBounds().getWidth() - tooltipWidthMargin);
    return fallbackWidth;
}

TextLayout MyLookAndFeel::layoutTooltipText(const String& text, Colour colour, float maximumWidth)
{
    AttributedString attributed;
    attributed.setJustification(Justification::centredTop);
    attributed.setWordWrap(AttributedString::byWord);
    attributed.append(text, Font(tooltipFontHeight, Font::bold), colour);

    TextLayout layout;
    // The width is kept at least 1, so a window narrower than the margin still lays out. The very
    // tall limit leaves the height to the word wrapping.
    layout.createLayout(attributed, jmax(1.0f, maximumWidth), 100000.0f);
    return layout;
}

Rectangle<int> MyLookAndFeel::getTooltipBounds(const String& tipText, Point<int>, Rectangle<int> parentArea)
{
    // Without an active window the parent area stands in for it.
    Rectangle<int> window = parentArea;
    if (auto* active = TopLevelWindow::getActiveTopLevelWindow())
        window = active->getScreenBounds();

    // For example, a window 1200 wide gives a layout 1050 wide, and the strip is then capped at
    // the parent area's width.
    const int layoutWidth = window.getWidth() - tooltipWidthMargin;
    const TextLayout layout(layoutTooltipText(tipText, Colours::black, (float)layoutWidth));

    const int width = jmin(layoutWidth, parentArea.getWidth());
    // The text height plus 6 pixels of padding, capped at the parent area's height.
    const int height = jmin((int)(layout.getHeight() + 6.0f), parentArea.getHeight());

    // The strip goes at the window's left edge plus 16 where it fits. The jmax stops the upper
    // limit falling below the lower when the strip is as wide as the parent area.
    const int x = jlimit(parentArea.getX(), jmax(parentArea.getX(), parentArea.getRight() - width),
                         window.getX() + tooltipLeftOffset);
    const int y = jlimit(parentArea.getY(), jmax(parentArea.getY(), parentArea.getBottom() - height),
                         window.getY() + tooltipTopOffset);
    // A window narrower than the margin gives a negative width, which is clamped to 0 here.
    return { x, y, jmax(0, width), jmax(0, height) };
}

void MyLookAndFeel::drawTooltip(Graphics& g, const String& text, int width, int height)
{
    g.fillAll(findColour(TooltipWindow::backgroundColourId));

    // The text is laid out at the active window's width minus the margin, as getTooltipBounds did,
    // so lines break where they were measured. Only without an active window does it fall back to
    // the tooltip's own width.
    layoutTooltipText(text, findColour(TooltipWindow::textColourId), tooltipLayoutWidth((float)width))
        .draw(g, Rectangle<float>((float)width, (float)height));
}

int MyLookAndFeel::getTabButtonBestWidth(TabBarButton& button, int)
{
    // A tab with an empty caption gets no width, and drawTabButton draws nothing for it.
    return button.getButtonText().isEmpty() ? 0 : tabWidth;
}

void MyLookAndFeel::drawTabButton(TabBarButton& button, Graphics& g, bool isMouseOver, bool)
{
    if (button.getButtonText().isEmpty())
        return;

    const bool front = button.isFrontTab();
    const bool enabled = button.isEnabled();

    Colour colour = button.getTabBackgroundColour();
    if (!front)
    {
        // Back tabs are lightened toward white and then contrasted on hover. A disabled tab is
        // white whatever its state.
        colour = lightened(colour, 0.8333f);
        if (isMouseOver)
            colour = colour.contrasting(0.2f);
    }
    if (!enabled)
        colour = Colours::white;

    const Rectangle<int> activeArea = button.getActiveArea();
    // The whole active area is filled white first, so the trimmed margins around the body show
    // white.
    g.setColour(Colours::white);
    g.fillRect(activeArea);

    // The body loses 1 pixel each side. Back tabs also lose 4 pixels at the bottom, so the front
    // tab stands taller.
    Rectangle<int> body = activeArea.withTrimmedLeft(1).withTrimmedRight(1);
    if (!front)
        body = body.withTrimmedBottom(4);

    if (enabled && front)
    {
        g.setColour(colour);
        g.fillRect(body);
        // The front tab is a flat fill with one-pixel left and top edges at 0.7692 of its colour
        // and a right edge at 0.6667.
        g.setColour(scaled(colour, 0.7692f));
        g.fillRect(body.getX(), body.getY(), 1, body.getHeight());
        g.fillRect(body.getX() + 1, body.getY(), body.getWidth() - 1, 1);
        g.setColour(scaled(colour, 0.6667f));
        g.fillRect(body.getRight() - 1, body.getY() + 1, 1, body.getHeight() - 1);
    }
    else if (enabled)
    {
        // A back tab is a glass lozenge with corner size 6, traced with a rounded outline at 0.4
        // pixels.
        const Rectangle<float> lozenge = body.toFloat().reduced(0.4f);
        drawGlassLozenge(g, lozenge.getX(), lozenge.getY(), lozenge.getWidth(), lozenge.getHeight(), colour, 0.4f, 6.0f,
                         false, false, false, false);
        g.setColour(scaled(colour, 0.6667f));
        g.drawRoundedRectangle(body.toFloat(), 6.0f, 0.4f);
    }

    // The default text colour contrasts with the tab colour. A colour set on the bar wins over one
    // set on this look and feel. An enabled tab, front or back, asks for frontTextColourId.
    Colour textColour = button.getTabBackgroundColour().contrasting(1.0f).withMultipliedAlpha(enabled ? 1.0f : 0.3f);
    if (auto* bar = button.findParentComponentOfClass<TabbedButtonBar>())
    {
        const auto colourId = enabled ? TabbedButtonBar::frontTextColourId : TabbedButtonBar::tabTextColourId;
        if (bar->isColourSpecified(colourId))
            textColour = bar->findColour(colourId);
        else if (isColourSpecified(colourId))
            textColour = findColour(colourId);
    }

    const Rectangle<float> textArea = button.getTextArea().toFloat();
    float length = textArea.getWidth();
    float depth = textArea.getHeight();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    // On a vertical bar the text runs along the tab's height, so the layout's length and depth
    // swap.
    if (button.getTabbedButtonBar().isVertical())
        std::swap(length, depth);

    Font font(15.0f, Font::bold);
    font.setUnderline(button.hasKeyboardFocus(true));

    AttributedString text;
    text.setJustification(Justification::centred);
    text.append(button.getButtonText().trim(), font, textColour);
    TextLayout layout;
    layout.createLayout(text, length);

    AffineTransform placement;
    switch (orientation)
    {
    case TabbedButtonBar::TabsAtLeft:
        // Left tabs turn the text by -90 degrees about the text area's bottom-left corner, so it
        // reads upward. Right tabs turn it by +90 degrees about the top-right corner, so it reads
        // downward.
        placement =
            placement.rotated(MathConstants<float>::pi * -0.5f).translated(textArea.getX(), textArea.getBottom());
        break;
    case TabbedButtonBar::TabsAtRight:
        placement = placement.rotated(MathConstants<float>::pi * 0.5f).translated(textArea.getRight(), textArea.getY());
        break;
    case TabbedButtonBar::TabsAtTop:
        // Back tabs at the top have their text raised 2 pixels, as their body is shorter.
        placement = placement.translated(textArea.getX(), textArea.getY() - (front ? 0.0f : 2.0f));
        break;
    case TabbedButtonBar::TabsAtBottom:
    default:
        placement = placement.translated(textArea.getX(), textArea.getY());
        break;
    }

    g.addTransform(placement);
    // The layout is drawn at the origin of the rotated and translated space set up above.
    layout.draw(g, Rectangle<float>(length, depth));
}

AlertWindow* MyLookAndFeel::createAlertWindow(const String& title, const String& message, const String& button1,
                                              const String& button2, const String& button3, MessageBoxIconType iconType,
                                              int numButtons, Component* associatedComponent)
{
    auto alert = programdialogs::makeAlert(title, message, iconType, associatedComponent);
    // The framework's buttons and keys: one button answers Return and Escape; of two, the first Return, the second
    // Escape; of three, the last Escape. Each also answers its initial when the initials differ.
    const KeyPress firstInitial((int)CharacterFunctions::toLowerCase(button1[0]), 0, 0);
    KeyPress secondInitial((int)CharacterFunctions::toLowerCase(button2[0]), 0, 0);
    if (firstInitial == secondInitial)
        secondInitial = KeyPress();
    if (numButtons == 1)
    {
        // Result codes: a single button returns 0. Of two buttons, the first returns 1 and the
        // second 0. Of three, they return 1, 2 and 0, so Escape always yields 0.
        alert->addButton(button1, 0, KeyPress(KeyPress::escapeKey), KeyPress(KeyPress::returnKey));
    }
    else if (numButtons == 2)
    {
        alert->addButton(button1, 1, KeyPress(KeyPress::returnKey), firstInitial);
        alert->addButton(button2, 0, KeyPress(KeyPress::escapeKey), secondInitial);
    }
    else if (numButtons == 3)
    {
        alert->addButton(button1, 1, firstInitial);
        alert->addButton(button2, 2, secondInitial);
        alert->addButton(button3, 0, KeyPress(KeyPress::escapeKey));
    }
    // Ownership passes to the caller.
    return alert.release();
}

Rectangle<int> MyLookAndFeel::alertIconArea(const AlertWindow& alert)
{
    if (alert.getAlertType() == MessageBoxIconType::NoIcon)
        return {};
    // The framework keeps 80 pixels left of the title for the icon: a square well inside them, level with the title.
    constexpr int iconSize = 48;
    // A 48-pixel square at (16, 22), inside the 80 pixels left of alertTextLeft.
    return { 16, 22, iconSize, iconSize };
}

void MyLookAndFeel::drawAlertBox(Graphics& g, AlertWindow& alert, const Rectangle<int>&, TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    g.setColour(alert.findColour(AlertWindow::outlineColourId));
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), cornerSize, 2.0f);
    const auto bounds = alert.getLocalBounds().reduced(1);
    // The clip keeps the fill, and everything after it, off the outermost pixel where the outline
    // lies.
    g.reduceClipRegion(bounds);
    g.setColour(alert.findColour(AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds.toFloat(), cornerSize);

    const auto iconArea = alertIconArea(alert).toFloat();
    if (!iconArea.isEmpty())
    {
        Path icon;
        juce_wchar character = '!';
        // A warning gets a rounded triangle. Info gets a circle with an 'i', and any other icon
        // type a circle with a '?', each in its own translucent colour.
        Colour colour(0x66ff2a00);
        if (alert.getAlertType() == MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle(iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                             iconArea.getX(), iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners(4.0f);
        }
        else
        {
            character = alert.getAlertType() == MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = Colour(0xff00b0b9).withAlpha(0.4f);
            icon.addEllipse(iconArea);
        }
        // The sign is cut out of the shape, as the framework's icons are.
        GlyphArrangement sign;
        sign.addFittedText({ iconArea.getHeight() * 0.7f, Font::bold }, String::charToString(character),
                           iconArea.getX(), iconArea.getY() + iconArea.getHeight() * 0.12f, iconArea.getWidth(),
                           iconArea.getHeight() * 0.88f, Justification::centred, 1);
        sign.createPath(icon);
        // Even-odd filling turns the glyph's outline, added onto the same path, into a hole in the
        // shape.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
    }

    g.setColour(alert.findColour(AlertWindow::textColourId));
    // With an icon, the text starts at alertTextLeft; without one, at the box's inner left edge.
    // Its area starts 30 pixels down and leaves room for the buttons plus 20 pixels.
    const int left = iconArea.isEmpty() ? bounds.getX() : alertTextLeft;
    const Rectangle<int> textBounds(left, 30, bounds.getRight() - left,
                                    bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw(g, textBounds.toFloat());
}
