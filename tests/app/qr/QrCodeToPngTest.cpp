/*
 * Tests qrCodeToPng, which renders a QR symbol as PNG bytes at the main display's resolution, with
 * the same result as kvpdf::qrSymbolToPng at that resolution. The PNG is decoded with JUCE to
 * check its size, quiet zone and first finder module. A null symbol gives no bytes, and the
 * resolution must match the rounded dpi of the main display.
 */
#include "app/qr/QrCodeToPng.h"
#include "app/pdf/MainDisplayResolution.h"
#include "platform/pdf/qr/QrCodePng.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(QrCodeToPngTest, WritesTheSymbolAtTheMainDisplayResolution)
{
    const kvpdf::QrSymbol symbol =
        kvpdf::encodeSignatureLink("http://127.0.0.1:8080/portal/D/ABC-123/S/1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9/V");
    ASSERT_NE(nullptr, symbol);
    const std::string png = qrCodeToPng(symbol.get());
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(png, kvpdf::qrSymbolToPng(*symbol, mainDisplayDotsPerInch()));

    // The framework's reader decodes it; corners are the white quiet zone, and
    // the top-left module of the symbol (a finder pattern) is black.
    const juce::Image image = juce::ImageFileFormat::loadFrom(png.data(), png.size());
    ASSERT_TRUE(image.isValid());
    // Each module is 4 pixels, with a 4-module quiet zone on every side: a 25-module symbol gives
    // (25 + 8) × 4 = 132.
    EXPECT_EQ((symbol->width + 8) * 4, image.getWidth());
    EXPECT_EQ(image.getWidth(), image.getHeight());
    EXPECT_EQ(juce::Colours::white, image.getPixelAt(0, 0));
    EXPECT_EQ(juce::Colours::white, image.getPixelAt(image.getWidth() - 1, image.getHeight() - 1));
    // The symbol starts 4 modules × 4 pixels = 16 pixels in, so pixels 16 to 19 form its first
    // module, and pixel 15 is still quiet zone.
    EXPECT_EQ(juce::Colours::black, image.getPixelAt(16, 16));
    EXPECT_EQ(juce::Colours::black, image.getPixelAt(19, 19));
    EXPECT_EQ(juce::Colours::white, image.getPixelAt(15, 16));
}

TEST(QrCodeToPngTest, NoSymbolGivesNoImage)
{
    EXPECT_TRUE(qrCodeToPng(nullptr).empty());
}

TEST(QrCodeToPngTest, MainDisplayResolutionIsAWholePositiveNumber)
{
    const int dotsPerInch = mainDisplayDotsPerInch();
    EXPECT_GT(dotsPerInch, 0);
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (!displays.isEmpty())
    {
        // Falls back to the first display when none is marked main.
        const auto* main = &displays.getReference(0);
        for (const auto& display : displays)
            if (display.isMain)
            {
                main = &display;
                break;
            }
        EXPECT_EQ(static_cast<int>(std::nearbyint(main->dpi)), dotsPerInch);
    }
}
} // namespace
