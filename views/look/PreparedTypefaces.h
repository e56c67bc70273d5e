#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Typefaces opened ahead of the first text, which serve fonts of the default sans-serif name in place of the
    typeface the framework would make for them: the program's look and feel asks here first. Which typeface a
    style gets is the framework's own choice of family and style, worked out as it works it out, once the
    framework knows the fonts.
*/
namespace preparedtypefaces
{
/** A style that a font may ask for, and the typeface that serves it. */
struct Offer
{
    juce::String style;
    juce::Typeface::Ptr typeface;
};

/**
    For each of the styles, the typeface among opened of the family and style that the framework would give a
    font of the default sans-serif name asking for that style; styles that none of them matches are left out.
    Call on the thread that had the framework list the fonts, before any other thread uses fonts.
*/
std::vector<Offer> matchDefaultSans(const std::vector<juce::Typeface::Ptr>& opened, const juce::StringArray& styles);

/** Adds offers to those made; message thread only, as is what follows. */
void offer(const std::vector<Offer>& offers);

/** The typeface offered for the font's style when the font asks for the default sans-serif name; else nullptr. */
juce::Typeface::Ptr forFont(const juce::Font& font);

/** Offers none any more (typefaces in use stay alive with their users). */
void withdraw();
} // namespace preparedtypefaces
