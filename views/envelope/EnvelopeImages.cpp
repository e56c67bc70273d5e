/*
 * Draws every Envelope-view picture in code on a fresh transparent image. The state pictures share
 * a sheet with a folded corner and add a seal, tick, pencil, cross, arrow or box. The role
 * pictures are a coloured bust, with a pen for index 0 and an eye for index 2. The distribution
 * pictures are one or two envelopes or a removal mark. drawAll calls one index-to-image function
 * for each index from 0 up to the count, so the public methods only choose the function and the
 * count.
 */
#include "views/envelope/EnvelopeImages.h"

namespace
{
juce::Image newImage(int width, int height)
{
    // Cleared to transparent, so only the strokes and fills show around the picture.
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// A sheet of paper with a folded corner: the common ground of the state pictures.
void drawSheet(juce::Graphics& g, juce::Colour paper)
{
    // The outline's top edge stops at x 34 and slants to (42, 11), cutting off the folded corner.
    juce::Path sheet;
    sheet.startNewSubPath(14.0f, 3.0f);
    sheet.lineTo(34.0f, 3.0f);
    sheet.lineTo(42.0f, 11.0f);
    sheet.lineTo(42.0f, 47.0f);
    sheet.lineTo(14.0f, 47.0f);
    sheet.closeSubPath();
    g.setColour(paper);
    g.fillPath(sheet);
    g.setColour(juce::Colour(0xff594c3d));
    g.strokePath(sheet, juce::PathStrokeType(1.5f));
    // Two strokes draw the fold's crease, from (34, 3) down to (34, 11) and across to (42, 11).
    g.drawLine(34.0f, 3.0f, 34.0f, 11.0f, 1.2f);
    g.drawLine(34.0f, 11.0f, 42.0f, 11.0f, 1.2f);
    g.setColour(juce::Colour(0xffa69f83));
    // Four text lines are drawn at y 17, 23, 29 and 35.
    for (int line = 0; line < 4; ++line)
        g.drawLine(18.0f, 17.0f + 6.0f * (float)line, 38.0f, 17.0f + 6.0f * (float)line, 1.0f);
}

void drawSeal(juce::Graphics& g, juce::Colour colour)
{
    g.setColour(colour);
    // The seal sits over the sheet's lower right corner; the white ring is inset 3 pixels inside
    // the 16-pixel disc.
    g.fillEllipse(30.0f, 32.0f, 16.0f, 16.0f);
    g.setColour(juce::Colours::white);
    g.drawEllipse(33.0f, 35.0f, 10.0f, 10.0f, 1.2f);
}

void drawTick(juce::Graphics& g, juce::Colour colour)
{
    juce::Path tick;
    // The tick starts at x 6, left of the sheet, which begins at x 14.
    tick.startNewSubPath(6.0f, 30.0f);
    tick.lineTo(12.0f, 38.0f);
    tick.lineTo(24.0f, 22.0f);
    g.setColour(colour);
    g.strokePath(tick, juce::PathStrokeType(3.0f));
}

juce::Image stateImage(int index)
{
    // stateImages asks for indices 0 to 7; 7, like any index not listed, takes the default case.
    auto image = newImage(56, 50);
    juce::Graphics g(image);
    switch (index)
    {
    case 0: // under preparation: a pencil over a blank sheet
        drawSheet(g, juce::Colours::white);
        g.setColour(juce::Colour(0xffdaa520));
        g.drawLine(44.0f, 14.0f, 24.0f, 40.0f, 4.0f);
        g.setColour(juce::Colour(0xff594c3d));
        g.drawLine(24.0f, 40.0f, 22.0f, 44.0f, 2.0f);
        break;
    case 1: // sealed, awaiting transmission
        drawSheet(g, juce::Colour(0xfffff8dc));
        drawSeal(g, juce::Colour(0xffdc143c));
        break;
    case 2: // registered, being distributed
        drawSheet(g, juce::Colour(0xfff0fff0));
        drawSeal(g, juce::Colour(0xff2e8b57));
        g.setColour(juce::Colour(0xff2e8b57));
        g.drawArrow(juce::Line<float>(2.0f, 25.0f, 13.0f, 25.0f), 2.0f, 6.0f, 6.0f);
        break;
    case 3: // rejected or corrupted
        drawSheet(g, juce::Colour(0xffeeeeee));
        g.setColour(juce::Colour(0xffff0000));
        g.drawLine(12.0f, 8.0f, 44.0f, 44.0f, 4.0f);
        g.drawLine(44.0f, 8.0f, 12.0f, 44.0f, 4.0f);
        break;
    case 4: // final, distribution completed
        drawSheet(g, juce::Colour(0xfff0fff0));
        drawSeal(g, juce::Colour(0xff2e8b57));
        drawTick(g, juce::Colour(0xff2e8b57));
        break;
    case 5: // final with a fully executed smart contract
        drawSheet(g, juce::Colour(0xfff0f8ff));
        drawSeal(g, juce::Colour(0xff4169e1));
        drawTick(g, juce::Colour(0xff4169e1));
        g.setColour(juce::Colour(0xff4169e1));
        g.fillEllipse(4.0f, 4.0f, 8.0f, 8.0f);
        break;
    case 6: // archived: a box under the sheet
        drawSheet(g, juce::Colour(0xfff5f5dc));
        g.setColour(juce::Colour(0xff8b4513));
        g.fillRect(6.0f, 36.0f, 44.0f, 12.0f);
        g.setColour(juce::Colour(0xfff5deb3));
        g.fillRect(22.0f, 40.0f, 12.0f, 4.0f);
        break;
    default: // sealed, under transmission
        drawSheet(g, juce::Colour(0xfffff8dc));
        drawSeal(g, juce::Colour(0xffdc143c));
        g.setColour(juce::Colour(0xffff8c00));
        g.drawArrow(juce::Line<float>(40.0f, 6.0f, 54.0f, 6.0f), 2.5f, 7.0f, 6.0f);
        break;
    }
    return image;
}

juce::Image roleImage(int index)
{
    auto image = newImage(30, 28);
    juce::Graphics g(image);
    const juce::Colour colours[] = { juce::Colour(0xff2e8b57), juce::Colour(0xff4169e1), juce::Colour(0xff808080) };
    // Only 0, 1 and 2 index this table.
    const auto colour = colours[index];
    // a bust: head and shoulders
    g.setColour(colour);
    g.fillEllipse(9.0f, 2.0f, 12.0f, 12.0f);
    g.fillRoundedRectangle(4.0f, 15.0f, 22.0f, 12.0f, 5.0f);
    // Index 1, the main participant, is the plain bust.
    if (index == 0) // a pen: invited to sign
    {
        g.setColour(juce::Colour(0xffdaa520));
        g.drawLine(29.0f, 10.0f, 19.0f, 25.0f, 3.0f);
    }
    else if (index == 2) // an eye: informed only
    {
        g.setColour(juce::Colours::white);
        g.fillEllipse(8.0f, 18.0f, 14.0f, 7.0f);
        g.setColour(juce::Colours::black);
        g.fillEllipse(13.0f, 19.5f, 4.0f, 4.0f);
    }
    return image;
}

juce::Image distributionImage(int index)
{
    auto image = newImage(28, 28);
    juce::Graphics g(image);
    // The removal mark is a red disc with a white bar, returned before any envelope is drawn.
    if (index == 2) // removal
    {
        g.setColour(juce::Colour(0xffdc143c));
        g.fillEllipse(2.0f, 2.0f, 24.0f, 24.0f);
        g.setColour(juce::Colours::white);
        g.drawLine(8.0f, 14.0f, 20.0f, 14.0f, 3.0f);
        return image;
    }
    // one envelope for a common document, two stacked ones for a separate copy
    const int envelopes = index == 0 ? 1 : 2;
    // Drawn back to front: with two envelopes, the one offset by 4 pixels goes first and the
    // unshifted one covers most of it.
    for (int e = envelopes - 1; e >= 0; --e)
    {
        const auto area = juce::Rectangle<float>(2.0f + 4.0f * (float)e, 6.0f + 4.0f * (float)e, 20.0f, 14.0f);
        g.setColour(index == 0 ? juce::Colour(0xfffff8dc) : juce::Colour(0xffe0ffff));
        g.fillRect(area);
        g.setColour(juce::Colour(0xff594c3d));
        g.drawRect(area, 1.2f);
        // The flap is two lines from the top corners to the centre.
        g.drawLine(area.getX(), area.getY(), area.getCentreX(), area.getCentreY(), 1.2f);
        g.drawLine(area.getRight(), area.getY(), area.getCentreX(), area.getCentreY(), 1.2f);
    }
    return image;
}

// Each image lands at the index its drawing function was called with.
juce::Array<juce::Image> drawAll(int count, juce::Image (*draw)(int))
{
    juce::Array<juce::Image> images;
    for (int index = 0; index < count; ++index)
        images.add(draw(index));
    return images;
}
} // namespace

juce::Array<juce::Image> EnvelopeImages::stateImages()
{
    // There are eight state pictures; EnvelopeView::setDocState picks picture state - 1.
    return drawAll(8, stateImage);
}

juce::Array<juce::Image> EnvelopeImages::roleImages()
{
    return drawAll(3, roleImage);
}

juce::Array<juce::Image> EnvelopeImages::distributionImages()
{
    return drawAll(3, distributionImage);
}
