// The built-in fingerprint picture and the component that shows it.

#include "security/fingerprint/SwipeFinger.h"
#include "security/fingerprint/FingerPicture.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A pixel counts as blue only when it is fully opaque and its blue channel beats red by more than
// 40 and green by more than 20; for example (30, 80, 200) passes, while (180, 170, 200) fails on
// red.
bool isBlue(juce::Colour colour)
{
    return colour.getAlpha() == 255 && colour.getBlue() > colour.getRed() + 40 &&
           colour.getBlue() > colour.getGreen() + 20;
}

// Counts blue pixels in a half-open area, so { 0, 0, 76, 4 } covers columns 0 to 75 and rows 0 to
// 3.
int countBluePixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isBlue(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

TEST(FingerPicture, IsAStillGifOfABlueFingerprintOnATransparentBackground)
{
    const juce::MemoryBlock bytes(kvcard::fingerPictureGif, kvcard::fingerPictureGifSize);
    ASSERT_GT(bytes.getSize(), 6u);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), 6), "GIF89a");

    juce::GIFImageFormat gif;
    // canUnderstand reads header bytes from its stream, so the image is decoded from a second
    // stream that starts again at the first byte.
    juce::MemoryInputStream probe(bytes, false);
    ASSERT_TRUE(gif.canUnderstand(probe));
    juce::MemoryInputStream stream(bytes, false);
    const auto image = gif.decodeImage(stream);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 190);
    EXPECT_EQ(image.getHeight(), 265);

    // The corners lie outside the finger; the middle is ridges.
    for (const auto corner :
         { juce::Point<int>(0, 0), juce::Point<int>(189, 0), juce::Point<int>(0, 264), juce::Point<int>(189, 264) })
        EXPECT_EQ(image.getPixelAt(corner.x, corner.y).getAlpha(), 0) << corner.toString();
    const auto middle = image.getBounds().withSizeKeepingCentre(100, 100);
    // The middle square holds 10000 pixels, so these bounds ask for between 20 and 90 percent of
    // it to be blue.
    const int blue = countBluePixels(image, middle);
    EXPECT_GT(blue, 2000);
    EXPECT_LT(blue, 9000) << "ridges need gaps between them";
}

TEST(SwipeFinger, Is76By100AndPaintsThePictureFromFourPixelsIn)
{
    SwipeFinger finger;
    EXPECT_EQ(finger.getWidth(), 76);
    EXPECT_EQ(finger.getHeight(), 100);

    const auto shot = finger.createComponentSnapshot(finger.getLocalBounds(), true, 1.0f);
    // Drawn from (4, 4): the top rows and left columns stay empty.
    EXPECT_EQ(countBluePixels(shot, { 0, 0, 76, 4 }), 0);
    EXPECT_EQ(countBluePixels(shot, { 0, 0, 4, 100 }), 0);
    // The rest of the component, from (4, 4) to its far corner, must show the picture.
    EXPECT_GT(countBluePixels(shot, { 4, 4, 72, 96 }), 500);
}

} // namespace
