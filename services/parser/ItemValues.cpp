/*
 * Reads values and children from document items whose kinds are not known in advance. The readers
 * textOf, bytesOf, integerOf and dateOf test for a composite with dynamic_cast and give an empty
 * value for anything else. requireComposite and compositeChild instead raise keCorruptedDocument
 * 111 through otherKindFormat. selectMatches turns a path match into a list, and wideText converts
 * bytes to wide text.
 */
#include "services/parser/ItemValues.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"

namespace kvservice
{
namespace
{
const kvdoc::CompositeItem* asComposite(const kvdoc::Item& item)
{
    return dynamic_cast<const kvdoc::CompositeItem*>(&item);
}
} // namespace

kvdoc::CompositeItem& requireComposite(kvdoc::Item& item)
{
    auto* composite = dynamic_cast<kvdoc::CompositeItem*>(&item);
    // The found tag fills the first %s, and "CompositeItem" fills the list of expected kinds.
    if (composite == nullptr)
        throw kvdoc::keCorruptedDocument(111, otherKindFormat, item.getTag().c_str(), "CompositeItem");
    return *composite;
}

kvdoc::CompositeItem* compositeChild(const kvdoc::CompositeItem& parent, const std::string& childTag)
{
    if (!parent.contains(childTag))
        return nullptr;
    // Testing contains first makes an absent child give null without reaching findChild; a present
    // child of another kind still throws.
    return &requireComposite(parent.findChild(childTag));
}

std::u16string textOf(const kvdoc::Item& item, const std::string& childTag)
{
    const auto* composite = asComposite(item);
    return composite != nullptr ? composite->getText(childTag) : std::u16string();
}

std::string bytesOf(const kvdoc::Item& item, const std::string& childTag)
{
    const auto* composite = asComposite(item);
    return composite != nullptr ? composite->getBinary(childTag) : std::string();
}

std::int32_t integerOf(const kvdoc::Item& item, const std::string& childTag)
{
    const auto* composite = asComposite(item);
    return composite != nullptr ? composite->getInteger(childTag) : 0;
}

kvutils::GeoDateTime dateOf(const kvdoc::Item& item, const std::string& childTag)
{
    const auto* composite = asComposite(item);
    return composite != nullptr ? composite->getDateTime(childTag) : kvutils::GeoDateTime();
}

std::vector<kvdoc::Item*> selectMatches(kvdoc::CompositeItem& composite, const std::string& path,
                                        const kvdoc::PathValues& values)
{
    std::vector<kvdoc::Item*> matches;
    kvdoc::PositionPair run;
    // When no item matches, run is never read.
    if (composite.selectAll(run, path, values) == 0)
        return matches;
    for (auto position = run.first; position != run.second; ++position)
        matches.push_back(position->second.get());
    return matches;
}

std::u16string wideText(const std::string& bytes)
{
    return kvutils::wstring_convert().from_bytes(bytes);
}
} // namespace kvservice
