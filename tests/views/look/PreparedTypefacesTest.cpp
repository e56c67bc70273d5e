// Prepared typefaces serve the default font's styles they were offered for, through the program's look and
// feel; every other font gets the framework's typeface.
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

    static juce::Font defaultFont(const char* style)
    {
        return juce::Font(juce::Font::getDefaultSansSerifFontName(), style, 14.0f);
    }

    MyLookAndFeel lookAndFeel;
};

TEST_F(PreparedTypefacesTest, ServeTheStylesOfTheDefaultFontTheyWereOfferedFor)
{
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "fonts-dejavu-core is not installed";
    const juce::Typeface::Ptr prepared(IndexedTypeface::open(file).get());
    ASSERT_NE(prepared, nullptr);

    EXPECT_EQ(preparedtypefaces::forFont(defaultFont("Regular")), nullptr);
    EXPECT_NE(lookAndFeel.getTypefaceForFont(defaultFont("Regular")), prepared);

    preparedtypefaces::offer({ { "Regular", prepared }, { "Italic", prepared } });
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(defaultFont("Regular")), prepared);
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(defaultFont("Italic")), prepared);
    // A style not offered, and a font that names its family, are the framework's to serve.
    const juce::Typeface::Ptr bold = lookAndFeel.getTypefaceForFont(defaultFont("Bold"));
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold, prepared);
    EXPECT_EQ(preparedtypefaces::forFont(juce::Font(prepared->getName(), "Regular", 14.0f)), nullptr);

    preparedtypefaces::withdraw();
    EXPECT_NE(lookAndFeel.getTypefaceForFont(defaultFont("Regular")), prepared);
}
// A file offered is opened at its first request, once for all its styles, and serves only when its face is the
// family and style named.
TEST_F(PreparedTypefacesTest, OpenAFileOfferedAtItsFirstRequestAndServeItOnlyWhenItIsTheFaceNamed)
{
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "fonts-dejavu-core is not installed";
    preparedtypefaces::offer({ { "Regular", nullptr, file, "DejaVu Sans", "Book" },
                               { "Italic", nullptr, file, "DejaVu Sans", "Book" },
                               { "Bold", nullptr, file, "DejaVu Sans", "Bold" },
                               { "Bold Italic", nullptr, "/no/such/font.ttf", "DejaVu Sans", "Book" } });
    const juce::Typeface::Ptr regular = lookAndFeel.getTypefaceForFont(defaultFont("Regular"));
    ASSERT_NE(dynamic_cast<IndexedTypeface*>(regular.get()), nullptr);
    EXPECT_EQ(regular->getName(), "DejaVu Sans");
    EXPECT_EQ(regular->getStyle(), "Book");
    EXPECT_EQ(preparedtypefaces::forFont(defaultFont("Italic")), regular);
    // The plain face named Bold, and a file that does not open, leave those styles to the framework.
    EXPECT_EQ(preparedtypefaces::forFont(defaultFont("Bold")), nullptr);
    EXPECT_EQ(preparedtypefaces::forFont(defaultFont("Bold Italic")), nullptr);
    EXPECT_EQ(dynamic_cast<IndexedTypeface*>(lookAndFeel.getTypefaceForFont(defaultFont("Bold")).get()), nullptr);
}
} // namespace
