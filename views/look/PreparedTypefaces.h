#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/**
    Typefaces opened ahead of the first text, which serve fonts of the default sans-serif name in place of the
    typeface the framework would make for them: the program's look and feel asks here first. Which typeface a
    style gets is the framework's own choice of family and style, worked out as it works it out, once the
    framework knows the fonts.
*/
namespace preparedtypefaces
{
/**
    A style that a font may ask for, and the typeface that serves it; or, when the typeface is not open yet, the
    font file whose face (of the family and face style named) serves it, opened when a font first asks.
*/
struct Offer
{
    juce::String style;
    juce::Typeface::Ptr typeface;
    std::string file = {};
    juce::String family = {};
    juce::String faceStyle = {};
};

/**
    For each of the styles, the typeface among opened of the family and style that the framework would give a
    font of the default sans-serif name asking for that style; styles that none of them matches are left out.
    Call on the thread that had the framework list the fonts, before any other thread uses fonts.
*/
std::vector<Offer> matchDefaultSans(const std::vector<juce::Typeface::Ptr>& opened, const juce::StringArray& styles);

/** Adds offers to those made; message thread only, as is what follows. */
void offer(const std::vector<Offer>& offers);

/**
    The typeface offered for the font's style when the font asks for the default sans-serif name; else nullptr.
    An offer of a file is opened at its first request, once for all the offers of that file; a file that does not
    open, or whose face is not of the family and face style named, serves nothing.
*/
juce::Typeface::Ptr forFont(const juce::Font& font);

/** Offers none any more (typefaces in use stay alive with their users). */
void withdraw();
} // namespace preparedtypefaces
