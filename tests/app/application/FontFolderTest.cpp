#include "app/application/FontFolder.h"
#include "views/look/IndexedTypeface.h"
#include "views/look/PreparedTypefaces.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class FontFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tarnil-fonts-" + std::to_string(::getpid()));
        fs::create_directories(root / "empty");
        fs::create_directories(root / "dejavu");
        fs::create_directories(root / "other/DejaVuSans.ttf"); // a folder of that name is no font
        std::ofstream(root / "dejavu/DejaVuSans.ttf") << "font";
        if (const char* value = std::getenv("JUCE_FONT_PATH"))
            saved = value;
        unsetenv("JUCE_FONT_PATH");
    }

    void TearDown() override
    {
        // Later tests in this process draw text: the variable goes back as it was.
        if (saved)
            setenv("JUCE_FONT_PATH", saved->c_str(), 1);
        else
            unsetenv("JUCE_FONT_PATH");
        fs::remove_all(root);
    }

    std::string folder(const char* name) const { return (root / name).string(); }

    fs::path root;
    std::optional<std::string> saved;
};

TEST_F(FontFolderTest, PicksTheFirstFolderHoldingTheDefaultFont)
{
    struct Case
    {
        std::vector<std::string> folders;
        std::string expected;
    };
    const Case cases[] = {
        { {}, "" },
        { { folder("empty"), folder("missing"), folder("other") }, "" },
        { { folder("empty"), folder("other"), folder("dejavu") }, folder("dejavu") },
    };
    for (const Case& row : cases)
        EXPECT_EQ(fontfolder::firstWithDefaultFont(row.folders), row.expected);
}

TEST_F(FontFolderTest, SetsTheFontPathOnlyWhenUnsetAndFound)
{
    EXPECT_FALSE(fontfolder::chooseDefaultFontFolder({ folder("empty") }));
    EXPECT_EQ(std::getenv("JUCE_FONT_PATH"), nullptr);

    EXPECT_TRUE(fontfolder::chooseDefaultFontFolder({ folder("empty"), folder("dejavu") }));
    ASSERT_NE(std::getenv("JUCE_FONT_PATH"), nullptr);
    EXPECT_EQ(std::string(std::getenv("JUCE_FONT_PATH")), folder("dejavu"));

    setenv("JUCE_FONT_PATH", "/the/user/s/choice", 1);
    EXPECT_FALSE(fontfolder::chooseDefaultFontFolder({ folder("dejavu") }));
    EXPECT_EQ(std::string(std::getenv("JUCE_FONT_PATH")), "/the/user/s/choice");

    // The user's own choice is theirs to hand on to the programs this one starts.
    fontfolder::DefaultFontScan scan({ folder("dejavu") });
    scan.finish();
    ASSERT_NE(std::getenv("JUCE_FONT_PATH"), nullptr);
    EXPECT_EQ(std::string(std::getenv("JUCE_FONT_PATH")), "/the/user/s/choice");
}

// The framework reads the folder once per process, so each check runs in a process of its own.
TEST_F(FontFolderTest, TheFrameworkReadsOurFolderAloneWhichStaysChosen)
{
    const fs::path dejaVu = "/usr/share/fonts/truetype/dejavu";
    ASSERT_TRUE(fs::is_regular_file(dejaVu / "DejaVuSans.ttf")) << "fonts-dejavu-core is not installed";
    ASSERT_TRUE(fs::is_regular_file(dejaVu / "DejaVuSansMono.ttf")) << "fonts-dejavu-core is not installed";
    fs::create_directories(root / "fonts");
    fs::create_directories(root / "mixed");
    for (const char* face : { "DejaVuSans.ttf", "DejaVuSans-Bold.ttf" })
    {
        fs::copy_file(dejaVu / face, root / "fonts" / face);
        fs::copy_file(dejaVu / face, root / "mixed" / face);
    }
    // A font file not named as DejaVu's: the framework's choice is then read from its list.
    fs::copy_file(dejaVu / "DejaVuSansMono.ttf", root / "mixed" / "Another.ttf");

    struct FontFolderCase
    {
        const char* name;
        std::string folder;
        bool heldAlone;
        juce::StringArray families;
    };
    const std::vector<FontFolderCase> cases {
        { "two faces", folder("fonts"), true, juce::StringArray("DejaVu Sans") },
        { "with another font", folder("mixed"), false, juce::StringArray("DejaVu Sans", "DejaVu Sans Mono") },
        { "the installed folder", dejaVu.string(), true, juce::StringArray() },
    };

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FontFolderCase& fontCase : cases)
    {
        EXPECT_EQ(fontfolder::holdsDejaVuAlone(fontCase.folder), fontCase.heldAlone) << fontCase.name;
        // Finished when asked, as the program does before its first window, or when the scan goes.
        for (const bool finishedByHand : { true, false })
        {
            EXPECT_EXIT(
                {
                    {
                        fontfolder::DefaultFontScan scan({ folder("empty"), fontCase.folder });
                        scan.start();
                        scan.start();
                        if (finishedByHand)
                            scan.finish();
                    }
                    // Removing the variable would change the environment while the start's other threads read it.
                    const char* kept = std::getenv("JUCE_FONT_PATH");
                    // Each style is served by a face of the program's opened as the framework would choose it.
                    bool prepared = true;
                    for (const char* style : { "Regular", "Bold", "Italic", "Bold Italic" })
                    {
                        const juce::Font font(juce::Font::getDefaultSansSerifFontName(), style, 14.0f);
                        const juce::Typeface::Ptr served = preparedtypefaces::forFont(font);
                        const juce::Typeface::Ptr framework = juce::Font::getDefaultTypefaceForFont(font);
                        prepared = prepared && dynamic_cast<IndexedTypeface*>(served.get()) != nullptr &&
                                   served->getName() == framework->getName() &&
                                   served->getStyle() == framework->getStyle();
                    }
                    const juce::StringArray families = juce::Font::findAllTypefaceNames();
                    std::fprintf(stderr, "JUCE_FONT_PATH=%s families=%s prepared=%d\n", kept ? kept : "(unset)",
                                 families.joinIntoString(",").toRawUTF8(), prepared ? 1 : 0);
                    fs::remove_all(root);
                    std::exit(kept != nullptr && kept == fontCase.folder &&
                                      (fontCase.families.isEmpty() || families == fontCase.families) && prepared
                                  ? 0
                                  : 1);
                },
                ::testing::ExitedWithCode(0), "")
                << fontCase.name << (finishedByHand ? ", finished by hand" : ", finished when the scan went");
        }
    }
}

// Beside DejaVu alone the start reads no font ahead: the framework lists the fonts only when something asks it,
// which the faces the program draws in do not. The variable is changed here, in a process of its own, only to see
// when the framework reads it.
TEST_F(FontFolderTest, BesideDejaVuAloneTheFrameworkListsNoFontUntilAsked)
{
    const fs::path dejaVu = "/usr/share/fonts/truetype/dejavu";
    ASSERT_TRUE(fs::is_regular_file(dejaVu / "DejaVuSansMono.ttf")) << "fonts-dejavu-core is not installed";
    fs::create_directories(root / "fonts");
    fs::create_directories(root / "later");
    for (const char* face : { "DejaVuSans.ttf", "DejaVuSans-Bold.ttf" })
        fs::copy_file(dejaVu / face, root / "fonts" / face);
    fs::copy_file(dejaVu / "DejaVuSansMono.ttf", root / "later" / "DejaVuSansMono.ttf");

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fontfolder::DefaultFontScan scan({ folder("fonts") });
            scan.start();
            scan.finish();
            bool served = true;
            for (const char* style : { "Regular", "Bold" })
                served = served && preparedtypefaces::forFont(
                                       juce::Font(juce::Font::getDefaultSansSerifFontName(), style, 14.0f)) != nullptr;
            setenv("JUCE_FONT_PATH", folder("later").c_str(), 1);
            const juce::StringArray families = juce::Font::findAllTypefaceNames();
            std::fprintf(stderr, "served=%d families=%s\n", served ? 1 : 0, families.joinIntoString(",").toRawUTF8());
            fs::remove_all(root);
            std::exit(served && families == juce::StringArray("DejaVu Sans Mono") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FontFolderTest, NoScanAndNoVariableWithoutTheDefaultFont)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no folder of ours the framework's own choice stays: its fonts are read at its first text.
    EXPECT_EXIT(
        {
            {
                fontfolder::DefaultFontScan scan({ folder("empty"), folder("other") });
                scan.finish();
            }
            const bool unset = std::getenv("JUCE_FONT_PATH") == nullptr;
            const bool frameworks = preparedtypefaces::forFont(juce::Font(14.0f)) == nullptr;
            fs::remove_all(root);
            std::exit(unset && !juce::Font::findAllTypefaceNames().isEmpty() && frameworks ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
