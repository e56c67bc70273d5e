// Prepared typefaces serve in place of the framework's choice only where the family and style are the same:
// the framework still decides which face a font gets.
#include "views/look/PreparedTypefaces.h"
#include "views/look/IndexedTypeface.h"
#include "views/look/MyLookAndFeel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class PreparedTypefacesTest : public ::testing::Test
{
protected:
    void TearDown() override { preparedtypefaces::withdraw(); }

    /** What the framework's own look and feel gives for the font. */
    juce::Typeface::Ptr frameworkChoice(const juce::Font& font) { return framework.getTypefaceForFont(font); }

    juce::LookAndFeel_V4 framework;
    MyLookAndFeel ours;
};

TEST_F(PreparedTypefacesTest, ServeInPlaceOfTheFrameworksChoiceOfTheSameFamilyAndStyle)
{
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "fonts-dejavu-core is not installed";
    const juce::Typeface::Ptr prepared(IndexedTypeface::open(file).get());
    ASSERT_NE(prepared, nullptr);

    const juce::Font plain("DejaVu Sans", "Book", 14.0f);
    const juce::Font bold("DejaVu Sans", "Bold", 14.0f);
    ASSERT_EQ(frameworkChoice(plain)->getName(), prepared->getName());
    ASSERT_EQ(frameworkChoice(plain)->getStyle(), prepared->getStyle());

    // Nothing offered yet: the framework's own.
    EXPECT_NE(ours.getTypefaceForFont(plain), prepared);

    preparedtypefaces::offer({ prepared, nullptr });
    EXPECT_EQ(ours.getTypefaceForFont(plain), prepared);
    // Another style of the family, and another family, are not what was prepared.
    const juce::Typeface::Ptr boldFace = ours.getTypefaceForFont(bold);
    ASSERT_NE(boldFace, nullptr);
    EXPECT_NE(boldFace, prepared);
    EXPECT_EQ(boldFace->getStyle(), frameworkChoice(bold)->getStyle());

    preparedtypefaces::withdraw();
    EXPECT_NE(ours.getTypefaceForFont(plain), prepared);
}
} // namespace
