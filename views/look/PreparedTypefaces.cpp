#include "views/look/PreparedTypefaces.h"

namespace preparedtypefaces
{
namespace
{
std::vector<juce::Typeface::Ptr>& offered()
{
    static std::vector<juce::Typeface::Ptr> typefaces;
    return typefaces;
}
} // namespace

void offer(const std::vector<juce::Typeface::Ptr>& typefaces)
{
    for (const juce::Typeface::Ptr& typeface : typefaces)
        if (typeface != nullptr)
            offered().push_back(typeface);
}

juce::Typeface::Ptr inPlaceOf(const juce::Typeface::Ptr& chosen)
{
    if (chosen == nullptr)
        return chosen;
    for (const juce::Typeface::Ptr& typeface : offered())
        if (typeface->getName() == chosen->getName() && typeface->getStyle() == chosen->getStyle())
            return typeface;
    return chosen;
}

void withdraw()
{
    offered().clear();
}
} // namespace preparedtypefaces
