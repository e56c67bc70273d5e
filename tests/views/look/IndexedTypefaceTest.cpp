// The typeface with indexed kerning beside the framework's own reading of the same font file: every glyph's
// outline and advance, every kerning pair among characters that kern, and the characteristics must be the same.
#include "views/look/IndexedTypeface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

namespace
{
// The DejaVu files are read from this system folder; when one is absent, the assertion on the
// regular file fails with the package name rather than on a null typeface.
const std::string fontFolder = "/usr/share/fonts/truetype/dejavu/";

/** The framework's typeface for the file, read from memory by the framework's own FreeType reader. */
juce::Typeface::Ptr frameworkTypeface(const std::string& file)
{
    juce::MemoryBlock bytes;
    // A file that cannot be read yields nullptr, which the test stops on through its ASSERT_NE
    // before any comparison.
    if (!juce::File(file).loadFileAsData(bytes))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
}

// Both ends are included: 0x20 to 0x17f gives 352 characters. When first is above last the string
// stays empty.
juce::String charactersFrom(juce::juce_wchar first, juce::juce_wchar last)
{
    juce::String text;
    for (juce::juce_wchar character = first; character <= last; ++character)
        text += juce::String::charToString(character);
    return text;
}

// kerns chooses which check ends the test: at least 51 kerned pairs, or none at all.
struct FaceCase
{
    const char* file;
    bool kerns;
};

// Lets gtest name the parameter by its file in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const FaceCase& face, std::ostream* out)
{
    *out << face.file;
}

class IndexedTypefaceTest : public ::testing::TestWithParam<FaceCase>
{
};

TEST_P(IndexedTypefaceTest, ReadsTheFaceAsTheFrameworkDoes)
{
    const std::string file = fontFolder + GetParam().file;
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "fonts-dejavu-core is not installed";
    const IndexedTypeface::Ptr ours = IndexedTypeface::open(file);
    const juce::Typeface::Ptr theirs = frameworkTypeface(file);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);

    // Every comparison uses exact equality, so the two readers must compute the same floats, not
    // merely close ones.
    EXPECT_EQ(ours->getName(), theirs->getName());
    EXPECT_EQ(ours->getStyle(), theirs->getStyle());
    EXPECT_EQ(ours->getAscent(), theirs->getAscent());
    EXPECT_EQ(ours->getDescent(), theirs->getDescent());

    // Latin, Greek and Cyrillic letters, signs, a combining accent, and characters the face lacks (its
    // replacement glyph is drawn for them).
    const juce::String characters = charactersFrom(0x20, 0x17f) + charactersFrom(0x391, 0x3c9) +
                                    charactersFrom(0x410, 0x44f) + charactersFrom(0x2010, 0x2044) +
                                    juce::String::charToString(0x301) + juce::String::charToString(0x4e00) +
                                    juce::String::charToString(0x1f600);
    for (const juce::juce_wchar character : characters)
    {
        juce::Path ourOutline;
        juce::Path theirOutline;
        // Whether an outline was found is compared as well as the path. The character is printed
        // in hex to locate a failure.
        EXPECT_EQ(ours->getOutlineForGlyph((int)character, ourOutline),
                  theirs->getOutlineForGlyph((int)character, theirOutline))
            << std::hex << (int)character;
        EXPECT_TRUE(ourOutline == theirOutline) << std::hex << (int)character;
        const juce::String alone = juce::String::charToString(character);
        // A lone character's string width is its advance, so this compares advances glyph by
        // glyph.
        EXPECT_EQ(ours->getStringWidth(alone), theirs->getStringWidth(alone)) << std::hex << (int)character;
    }

    // Every ordered pair of letters and signs that commonly kern.
    const juce::String kerning(juce::CharPointer_UTF8("AVWYTLPFKRXvwyrfkjoaeucsg.,-:;'\"1\u00c0\u00e9\u0394\u0434"));
    int kernedPairs = 0;
    for (const juce::juce_wchar left : kerning)
        for (const juce::juce_wchar right : kerning)
        {
            const juce::String pair = juce::String::charToString(left) + juce::String::charToString(right);
            // Only our width is used for counting kerned pairs. The next line has already required
            // it to equal the framework's.
            const float width = ours->getStringWidth(pair);
            EXPECT_EQ(width, theirs->getStringWidth(pair)) << pair;
            // The unkerned width is the sum of the two single-character widths. A pair counts as
            // kerned whenever the pair's width differs from that sum.
            const float unkerned = ours->getStringWidth(pair.substring(0, 1)) + ours->getStringWidth(pair.substring(1));
            if (width != unkerned)
                ++kernedPairs;
        }
    // The kerning string holds 37 characters, so 1369 ordered pairs are measured, each character
    // also paired with itself. The monospaced face must kern none of them.
    if (GetParam().kerns)
        EXPECT_GT(kernedPairs, 50);
    else
        EXPECT_EQ(kernedPairs, 0);
}

// The name generator keeps only letters and digits, because gtest names allow nothing else:
// "DejaVuSans-Bold.ttf" becomes "DejaVuSansBoldttf".
INSTANTIATE_TEST_SUITE_P(DejaVuFaces, IndexedTypefaceTest,
                         ::testing::Values(FaceCase { "DejaVuSans.ttf", true },
                                           FaceCase { "DejaVuSans-Bold.ttf", true },
                                           FaceCase { "DejaVuSansMono.ttf", false }),
                         [](const ::testing::TestParamInfo<FaceCase>& face)
                         {
                             std::string name = face.param.file;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum((unsigned char)c); }),
                                        name.end());
                             return name;
                         });

TEST(IndexedTypeface, OpensNothingThatIsNoFont)
{
    // The process id in the folder name keeps test runs that happen at the same time out of each
    // other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("tarnil-notafont-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    juce::File((folder / "text.ttf").string()).replaceWithText("not a font");
    // Both a file whose bytes are text and a path with no file must give nullptr.
    EXPECT_EQ(IndexedTypeface::open((folder / "text.ttf").string()), nullptr);
    EXPECT_EQ(IndexedTypeface::open((folder / "missing.ttf").string()), nullptr);
    std::filesystem::remove_all(folder);
}

// A character map, given in rising character order, indexed by glyph as sorting it would index it.
TEST(IndexedTypeface, IndexesTheCharacterMapByGlyphAsSortingDoes)
{
    struct MapCase
    {
        const char* what;
        indexedtypeface::CharacterIndex byCharacter;
        long glyphCount;
    };
    // Some six thousand characters on three thousand glyphs, scattered as a font's may be.
    indexedtypeface::CharacterIndex large;
    for (juce::juce_wchar character = 0x20; character < 0x1800; ++character)
        large.emplace_back(1 + ((unsigned int)character * 7919u) % 3001u, character);
    // Each expectation is the plain sort, even when a glyph reaches past glyphCount or the count
    // is 0. So the count must never drop or reorder entries.
    const MapCase cases[] {
        { "glyphs out of order", { { 5, L'a' }, { 3, L'b' }, { 4, L'c' }, { 1, L'd' } }, 6 },
        { "glyphs shared", { { 2, L'A' }, { 1, L'B' }, { 2, L'a' }, { 1, L'b' }, { 2, L'\u00c0' } }, 3 },
        { "the face's last glyph", { { 9, L'x' }, { 1, L'y' } }, 10 },
        { "no character", {}, 10 },
        { "a glyph beyond the face's count", { { 12, L'x' }, { 1, L'y' }, { 12, L'z' } }, 10 },
        { "no glyph counted", { { 2, L'x' }, { 1, L'y' } }, 0 },
        { "a large map", large, 3002 },
    };
    for (const MapCase& map : cases)
    {
        indexedtypeface::CharacterIndex sorted = map.byCharacter;
        // Entries are sorted by glyph, then character. "glyphs shared" gives (1,B), (1,b), (2,A),
        // (2,a), (2,À).
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(indexedtypeface::byGlyph(map.byCharacter, map.glyphCount), sorted) << map.what;
    }
}
} // namespace
