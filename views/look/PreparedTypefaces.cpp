#include "views/look/PreparedTypefaces.h"

#include "views/look/IndexedTypeface.h"

namespace preparedtypefaces
{
namespace
{
std::vector<Offer>& offered()
{
    static std::vector<Offer> offers;
    return offers;
}

/** Opens the offer's file and hands the face to every offer of that file; an offer left without one serves none. */
void openOfferedFile(Offer& first)
{
    const std::string file = first.file;
    juce::Typeface::Ptr face(IndexedTypeface::open(file).get());
    for (Offer& offer : offered())
        if (offer.file == file)
        {
            if (face != nullptr && face->getName() == offer.family && face->getStyle() == offer.faceStyle)
                offer.typeface = face;
            offer.file.clear();
        }
}
} // namespace

std::vector<Offer> matchDefaultSans(const std::vector<juce::Typeface::Ptr>& opened, const juce::StringArray& styles)
{
    std::vector<Offer> offers;
    // The framework's family for the default name; its style for a request is the one asked for when the family
    // has it, else the family's first (the plainest).
    const juce::Typeface::Ptr framework =
        juce::Font::getDefaultTypefaceForFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", 12.0f));
    if (framework == nullptr)
        return offers;
    const juce::String family = framework->getName();
    const juce::StringArray familyStyles = juce::Font::findAllTypefaceStyles(family);
    if (familyStyles.isEmpty())
        return offers;
    for (const juce::String& style : styles)
    {
        const juce::String chosen = familyStyles.contains(style) ? style : familyStyles[0];
        for (const juce::Typeface::Ptr& typeface : opened)
            if (typeface != nullptr && typeface->getName() == family && typeface->getStyle() == chosen)
            {
                offers.push_back({ style, typeface });
                break;
            }
    }
    return offers;
}

void offer(const std::vector<Offer>& offers)
{
    offered().insert(offered().end(), offers.begin(), offers.end());
}

juce::Typeface::Ptr forFont(const juce::Font& font)
{
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return nullptr;
    for (Offer& offer : offered())
        if (offer.style == font.getTypefaceStyle())
        {
            if (offer.typeface == nullptr && !offer.file.empty())
                openOfferedFile(offer);
            return offer.typeface;
        }
    return nullptr;
}

void withdraw()
{
    offered().clear();
}
} // namespace preparedtypefaces
