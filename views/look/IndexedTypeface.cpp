/*
 * Loads a font file's first face through FreeType and feeds a juce::CustomTypeface one glyph at a
 * time. open checks the face and reads its kern table once; the constructor builds a glyph-sorted
 * index of the character map; each loadGlyphIfPossible call turns one outline into a path scaled
 * so that the face's ascent-to-descent height is 1, then adds that character's kerning pairs. The
 * FreeType library, the face and the parsed pairs live in one FreeType holder that the typeface
 * owns and releases together. When the table was read, kerning is looked up from its pairs, else
 * from every glyph of the index.
 */
#include "views/look/IndexedTypeface.h"

#include "views/look/KerningTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>

// Owns the FreeType handles and releases the face before the library that created it; copying is
// deleted so that no handle is released twice.
struct IndexedTypeface::FreeType
{
    FreeType() = default;
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    ~FreeType()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The glyph pairs of the face's kerning table; without a table that FreeType reads as we do, every glyph
    // of the character map is asked about, as the framework does.
    std::vector<kerningtable::GlyphPair> kerningPairs;
    // Set only when readKerningTable loaded the table; addKerningOf then trusts kerningPairs even
    // when it is empty.
    bool kerningTableRead = false;
};

namespace
{
// Unscaled, unhinted outlines in font units, so that the scale in loadGlyphIfPossible alone sizes
// the glyph; bitmaps and the face's transform are ignored.
constexpr FT_Int32 outlineLoadFlags =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;

/** The face's height in font units, from the lowest descent to the highest ascent. */
float heightOf(FT_Face face)
{
    // The descender is negative, so an ascender of 800 and a descender of -200 give 1000; open
    // refuses faces where this is zero, since callers divide by it.
    return (float)(face->ascender - face->descender);
}

/**
    The glyph outline as a path in the framework's way: each point scaled and turned upright, quadratic
    curves between off-curve points meeting halfway. False for an outline whose cubic curves are malformed.
*/
bool outlineShape(const FT_Outline& outline, float scale, juce::Path& shape)
{
    // Y is negated because FreeType's y axis points up and the path's points down.
    const auto point = [&](int index)
    { return juce::Point<float>(scale * (float)outline.points[index].x, -scale * (float)outline.points[index].y); };
    const auto tag = [&](int index) { return FT_CURVE_TAG(outline.tags[index]); };
    const auto halfway = [](juce::Point<float> from, juce::Point<float> to)
    { return juce::Point<float>((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f); };

    int start = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour)
    {
        const int end = outline.contours[contour];
        for (int index = start; index <= end; ++index)
        {
            const juce::Point<float> here = point(index);
            if (index == start)
            {
                // A contour that opens off the curve starts at its last point, or halfway to it.
                juce::Point<float> first = here;
                if (tag(index) == FT_CURVE_TAG_CONIC)
                    first = tag(end) == FT_CURVE_TAG_ON ? point(end) : halfway(here, point(end));
                shape.startNewSubPath(first);
            }
            // The contour's first point was already placed by startNewSubPath, so only later
            // on-curve points draw lines.
            if (tag(index) == FT_CURVE_TAG_ON)
            {
                if (index != start)
                    shape.lineTo(here);
            }
            else if (tag(index) == FT_CURVE_TAG_CONIC)
            {
                // After the contour's last point the next one wraps to its start. Two conic points
                // in a row imply an on-curve point halfway between them; an on-curve successor is
                // the segment's end and is skipped. For tags ON, CONIC, CONIC, ON: point 1 curves
                // to the midpoint of points 1 and 2, and point 2 curves to point 3, which is
                // consumed.
                const int next = index == end ? start : index + 1;
                juce::Point<float> to = point(next);
                if (tag(next) == FT_CURVE_TAG_CONIC)
                    to = halfway(here, to);
                else
                    ++index;
                shape.quadraticTo(here, to);
            }
            else if (tag(index) == FT_CURVE_TAG_CUBIC)
            {
                // A cubic segment needs a second cubic control and then an on-curve end, which is
                // the contour's start when the controls are its last two points; anything else
                // rejects the whole glyph.
                const int control = index + 1;
                const int to = index == end - 1 ? start : index + 2;
                if (index >= end || tag(control) != FT_CURVE_TAG_CUBIC || tag(to) != FT_CURVE_TAG_ON)
                    return false;
                shape.cubicTo(here, point(control), point(to));
                index += 2;
            }
        }
        shape.closeSubPath();
        // contours holds the last point index of each contour, so the next contour begins right
        // after it.
        start = end + 1;
    }
    return true;
}

// The first call, with a null buffer, only yields the table's length. Any failure leaves read
// false, and addKerningOf then falls back to asking about every glyph.
void readKerningTable(FT_Face face, std::vector<kerningtable::GlyphPair>& pairs, bool& read)
{
    FT_ULong length = 0;
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0)
        return;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0)
        return;
    pairs = kerningtable::readPairs(table.data(), table.size());
    read = true;
}
} // namespace

indexedtypeface::CharacterIndex indexedtypeface::byGlyph(CharacterIndex byCharacter, long glyphCount)
{
    // A zero glyph count, or any glyph at or beyond it, would fall outside the count array, so
    // such maps are sorted instead.
    const bool glyphsCounted =
        glyphCount > 0 && std::all_of(byCharacter.cbegin(), byCharacter.cend(),
                                      [glyphCount](const auto& pair) { return (long)pair.first < glyphCount; });
    if (!glyphsCounted)
    {
        std::sort(byCharacter.begin(), byCharacter.end());
        return byCharacter;
    }
    // Where each glyph's characters begin: the count of those of every lower glyph.
    std::vector<std::size_t> firstOfGlyph((std::size_t)glyphCount + 1, 0);
    // Counts land one slot up so that the running sum turns them into start offsets: glyphs 2, 0,
    // 2 with a count of 3 give [0,1,0,2], then [0,1,1,3], so glyph 0 starts at 0 and glyph 2 at 1.
    for (const auto& pair : byCharacter)
        ++firstOfGlyph[pair.first + 1];
    for (std::size_t index = 1; index < firstOfGlyph.size(); ++index)
        firstOfGlyph[index] += firstOfGlyph[index - 1];
    CharacterIndex byGlyph(byCharacter.size());
    // Each placement advances its glyph's start, so that glyph's next character takes the
    // following slot and input order is kept.
    for (const auto& pair : byCharacter)
        byGlyph[firstOfGlyph[pair.first]++] = pair;
    return byGlyph;
}

IndexedTypeface::Ptr IndexedTypeface::open(const std::string& file)
{
    auto freeType = std::make_unique<FreeType>();
    // On any refusal the holder's destructor frees whatever was already created.
    if (FT_Init_FreeType(&freeType->library) != 0 ||
        FT_New_Face(freeType->library, file.c_str(), 0, &freeType->face) != 0)
        return nullptr;
    const FT_Face face = freeType->face;
    if (!FT_IS_SCALABLE(face) || face->ascender == face->descender || face->num_charmaps == 0)
        return nullptr;
    // As the framework does: the Unicode map, else the first.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    if (FT_HAS_KERNING(face))
        readKerningTable(face, freeType->kerningPairs, freeType->kerningTableRead);
    return Ptr(new IndexedTypeface(std::move(freeType)));
}

IndexedTypeface::IndexedTypeface(std::unique_ptr<FreeType> face) : freeType(std::move(face))
{
    const FT_Face ftFace = freeType->face;
    setCharacteristics(juce::String::fromUTF8(ftFace->family_name != nullptr ? ftFace->family_name : ""),
                       juce::String::fromUTF8(ftFace->style_name != nullptr ? ftFace->style_name : ""),
                       ftFace->ascender / heightOf(ftFace), L' ');
    if (!FT_HAS_KERNING(ftFace))
        return;
    FT_UInt glyph = 0;
    CharacterIndex byCharacter;
    for (FT_ULong character = FT_Get_First_Char(ftFace, &glyph); glyph != 0;
         character = FT_Get_Next_Char(ftFace, character, &glyph))
        byCharacter.emplace_back(glyph, (juce::juce_wchar)character);
    // The index is built only for faces with kerning, since only addKerningOf reads it.
    // FT_Get_First_Char and FT_Get_Next_Char report glyph 0 when no character is left, which ends
    // the loop.
    charactersByGlyph = indexedtypeface::byGlyph(std::move(byCharacter), ftFace->num_glyphs);
}

IndexedTypeface::~IndexedTypeface() = default;

bool IndexedTypeface::loadGlyphIfPossible(juce::juce_wchar character)
{
    const FT_Face face = freeType->face;
    // A character absent from the map gets glyph index 0.
    const FT_UInt glyph = FT_Get_Char_Index(face, (FT_ULong)character);
    if (FT_Load_Glyph(face, glyph, outlineLoadFlags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    // The advance and the outline use the same scale, so both are in units of the face's height.
    const float scale = 1.0f / heightOf(face);
    juce::Path shape;
    if (!outlineShape(face->glyph->outline, scale, shape))
        return false;
    addGlyph(character, shape, (float)face->glyph->metrics.horiAdvance * scale);
    if (FT_HAS_KERNING(face))
        addKerningOf(character, glyph);
    return true;
}

void IndexedTypeface::addKerningOf(juce::juce_wchar character, unsigned int glyph)
{
    // A binary search comparing glyphs only, which needs charactersByGlyph sorted by glyph.
    const auto charactersOf = [this](unsigned int rightGlyph)
    {
        return std::equal_range(charactersByGlyph.cbegin(), charactersByGlyph.cend(),
                                std::pair<unsigned int, juce::juce_wchar>(rightGlyph, 0),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    if (!freeType->kerningTableRead)
    {
        // Each step jumps to the end of one glyph's group, so FreeType is asked once for each
        // right glyph.
        for (auto right = charactersByGlyph.cbegin(); right != charactersByGlyph.cend();)
        {
            const auto [first, last] = charactersOf(right->first);
            addKerningWith(character, glyph, right->first, first, last);
            right = last;
        }
        return;
    }
    // The table stores 16-bit glyph numbers, so a larger glyph has no partners in it.
    if (glyph > 0xFFFF)
        return;
    for (const std::uint16_t rightGlyph : kerningtable::partnersOf(freeType->kerningPairs, (std::uint16_t)glyph))
    {
        const auto [first, last] = charactersOf(rightGlyph);
        addKerningWith(character, glyph, rightGlyph, first, last);
    }
}

void IndexedTypeface::addKerningWith(juce::juce_wchar character, unsigned int glyph, unsigned int rightGlyph,
                                     CharacterIndex::const_iterator first, CharacterIndex::const_iterator last)
{
    const FT_Face face = freeType->face;
    FT_Vector kerning {};
    // Nothing is added when no character maps to the right glyph, when FreeType fails, or when the
    // kerning is zero.
    if (first == last || FT_Get_Kerning(face, glyph, rightGlyph, FT_KERNING_UNSCALED, &kerning) != 0 || kerning.x == 0)
        return;
    const float height = heightOf(face);
    // One FreeType query serves every character of the right glyph; the unscaled value is divided
    // by the height, so -50 units in a 1000-unit face gives -0.05.
    for (auto right = first; right != last; ++right)
        addKerningPair(character, right->second, (float)kerning.x / height);
}
