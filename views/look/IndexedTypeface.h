#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace indexedtypeface
{
/** Every character of a character map with its glyph: (glyph, character). */
using CharacterIndex = std::vector<std::pair<unsigned int, juce::juce_wchar>>;

/**
    The pairs of a character map given in rising character order, sorted. Each glyph's characters keep their
    rising order, so placing them glyph by glyph in one pass gives what sorting does in a quarter of the time
    (DejaVu Sans: 0.03 ms against 0.12, before the first text of every start); a map with a glyph beyond the
    face's count of glyphs is sorted.
*/
CharacterIndex byGlyph(CharacterIndex byCharacter, long glyphCount);
} // namespace indexedtypeface

/**
    A font file's face read as the framework reads one with FreeType, glyph by glyph as text needs them: the same
    outlines, advances, kerning and characteristics. The framework finds a new glyph's kerning by asking FreeType
    about every character of the font (some six thousand for DejaVu Sans, a fifth of a millisecond a glyph); this
    typeface asks only about the glyphs that the font's kerning table pairs with it, through indexes made once
    when it is opened. One thread at a time, as the framework's own typefaces.
*/
class IndexedTypeface : public juce::CustomTypeface
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<IndexedTypeface>;

    /** The first face of the file; nullptr when FreeType cannot read it as a scalable font. */
    static Ptr open(const std::string& file);

    ~IndexedTypeface() override;

    IndexedTypeface(const IndexedTypeface&) = delete;
    IndexedTypeface& operator=(const IndexedTypeface&) = delete;

protected:
    bool loadGlyphIfPossible(juce::juce_wchar character) override;

private:
    struct FreeType;

    explicit IndexedTypeface(std::unique_ptr<FreeType> face);

    // Every character of the face's character map, by its glyph: (glyph, character), sorted.
    using CharacterIndex = indexedtypeface::CharacterIndex;

    /** The kerning pairs of the character (of glyph) with every character of the face, as the framework adds them. */
    void addKerningOf(juce::juce_wchar character, unsigned int glyph);
    /** The pairs of the character with the characters [first, last), all of rightGlyph, when FreeType kerns the glyphs.
     */
    void addKerningWith(juce::juce_wchar character, unsigned int glyph, unsigned int rightGlyph,
                        CharacterIndex::const_iterator first, CharacterIndex::const_iterator last);

    std::unique_ptr<FreeType> freeType;
    CharacterIndex charactersByGlyph;
};
