#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/CompositeItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvservice
{
/**
    Reading parts of a document that came from outside, where any item may
    be of any kind. A value read from an item that is not a composite is
    empty (it has no children); a part that must be a composite and is not
    raises keCorruptedDocument 111 naming its tag.
*/

/** keCorruptedDocument 112's text: the missing item's tag, its parent's tag, its place in the sequence. */
inline constexpr const char* missingItemFormat = "Item '%s' is missing within Composite Item [%s], '%u' in sequence";
/** keCorruptedDocument 111's text: the tag found, the kinds expected. */
inline constexpr const char* otherKindFormat = "Item tagged [%s] has been found where one of '%s' was expected";

/** The item as a composite, else keCorruptedDocument 111. */
kvdoc::CompositeItem& requireComposite(kvdoc::Item& item);

/** The first child with the tag as a composite; null when there is none, 111 when it is of another kind. */
kvdoc::CompositeItem* compositeChild(const kvdoc::CompositeItem& parent, const std::string& childTag);

/** The first child's value (CompositeItem::getText and the like); empty, null or 0 for a non-composite. */
std::u16string textOf(const kvdoc::Item& item, const std::string& childTag);
std::string bytesOf(const kvdoc::Item& item, const std::string& childTag);
std::int32_t integerOf(const kvdoc::Item& item, const std::string& childTag);
kvutils::GeoDateTime dateOf(const kvdoc::Item& item, const std::string& childTag);

/** Every item that the path reaches from composite, in match order. */
std::vector<kvdoc::Item*> selectMatches(kvdoc::CompositeItem& composite, const std::string& path,
                                        const kvdoc::PathValues& values = kvdoc::PathValues());

/** ASCII or UTF-8 bytes as wide text (std::range_error for bytes that are not UTF-8). */
std::u16string wideText(const std::string& bytes);
} // namespace kvservice
