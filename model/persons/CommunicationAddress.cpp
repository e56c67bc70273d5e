#include "model/persons/CommunicationAddress.h"

#include "model/base/Banner.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"
#include "model/items/BinaryItem.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
namespace
{
const char* const emailPattern = "^[^@]+@[^@]+\\.[A-Za-z]+$";
const char* const phonePattern = "^[+]?[0-9() ./]+[0-9]$";
const char* const bannerPattern = "^[0-9A-F]{4}([:][0-9A-F]{4}){7}$";

// A banner address must stand for exactly 16 bytes; anything else is no banner.
bool decodeBanner(const std::string& text, kvutils::Banner& banner)
{
    return kvutils::matchesWhole(text, bannerPattern) &&
           kvutils::parseBannerText(banner.data(), text) == static_cast<int>(kvutils::Banner::byteCount);
}
} // namespace

std::string CommunicationAddress::classify(const std::u16string& address)
{
    // The whole text must match: one matching line in a longer text is not an address.
    const std::string text = kvutils::toUtf8(address);
    if (kvutils::matchesWhole(text, emailPattern))
        return "EMail";
    if (kvutils::matchesWhole(text, phonePattern))
        return "Phone";
    kvutils::Banner banner;
    if (decodeBanner(text, banner))
        return "Banner";
    return "Other";
}

CommunicationAddress::CommunicationAddress(const std::u16string& address) : CompositeItem("CommunicationAddress")
{
    const std::string kind = classify(address);
    if (kind == "Banner")
    {
        kvutils::Banner banner;
        decodeBanner(kvutils::toUtf8(address), banner);
        addChild(std::make_unique<BinaryItem>("Banner", banner.toBytes(), ByteRepresentation_Hex));
        return;
    }
    addChild(std::make_unique<TextItem>(kind, address));
}
} // namespace kvdoc
