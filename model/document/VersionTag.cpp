#include "model/document/VersionTag.h"

#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "security/crypto/SecureRandom.h"

#include <climits>

namespace kvdoc
{
namespace
{
std::unique_ptr<BinaryItem> newMarker()
{
    unsigned char bytes[VersionTag::markerLength];
    kvutils::secureRandomFill(bytes, VersionTag::markerLength);
    return std::make_unique<BinaryItem>("Marker", reinterpret_cast<const char*>(bytes), VersionTag::markerLength,
                                        ByteRepresentation_Hex);
}
} // namespace

VersionTag::VersionTag(int sequence) : CompositeItem("VersionTag")
{
    addChild(newMarker());
    addChild(std::make_unique<IntegerItem>("Version", 1));
    addChild(std::make_unique<DateTimeItem>("Date"));
    if (sequence != 0)
        addChild(std::make_unique<IntegerItem>("Sequence", sequence));
}

int VersionTag::compare(const CompositeItem& tag, const CompositeItem& other)
{
    // The date decides first, the version only between stamps of one instant: every peer orders alike.
    const kvutils::GeoDateTime date = tag.getDateTime("Date");
    const kvutils::GeoDateTime otherDate = other.getDateTime("Date");
    if (date.compare(otherDate))
        return 1;
    if (otherDate.compare(date))
        return -1;

    const std::int32_t version = tag.getInteger("Version");
    const std::int32_t otherVersion = other.getInteger("Version");
    if (version > otherVersion)
        return 1;
    if (version < otherVersion)
        return -1;

    if (tag.getBinary("Marker") == other.getBinary("Marker") &&
        tag.getInteger("Sequence") == other.getInteger("Sequence"))
        return 0;
    return -2;
}

int VersionTag::bump(CompositeItem& tag)
{
    if (!tag.contains("Version"))
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence", "Version",
                                  "VersionTag", 1u);
    auto& version = tag.getChildAs<IntegerItem>("Version");
    // Drawn first, so a failing random source leaves the stamp as it was.
    auto marker = newMarker();

    tag.removeAll("Date");
    tag.addChild(std::make_unique<DateTimeItem>("Date"));
    tag.removeAll("Marker");
    tag.addChild(std::move(marker));
    // A damaged stamp at the top of the range stays there rather than wrapping.
    if (version.value < INT_MAX)
        ++version.value;
    return version.value;
}
} // namespace kvdoc
