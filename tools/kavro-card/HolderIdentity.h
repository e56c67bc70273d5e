#pragma once

#include "tools/kavro-card/HolderDetails.h"

#include <cstdint>
#include <string>

namespace kvcardkit
{
/**
    The identity values a card's records carry and those the card manager
    derives from them, worked out once from the holder's details: the user id
    in its dotted and card forms, the prefix, the banner bytes and text, and
    the record dates. The constructor checks every detail that goes on the
    card and throws std::invalid_argument, naming the detail, for one that
    cannot be stored as it stands.
*/
class HolderIdentity
{
public:
    explicit HolderIdentity(const HolderDetails& details);

    /** The dotted user id without leading zeros. */
    const std::string& dottedUserId() const { return dotted; }
    uint64_t userIdValue() const { return userId; }
    /** Bit 33 of the user id: the id stands alone, without the prefix. */
    bool standalone() const { return (userId >> 33) & 1; }
    /** The user id as the card manager reports it: dotted, or prefix~dotted. */
    std::string cardUserId() const;

    /** XXXX:XXXX in upper case. */
    const std::string& prefixText() const { return prefix; }
    uint32_t prefixValue() const { return prefixNumber; }

    /** The 16 banner bytes: prefix, country code, user id, CP, big-endian. */
    const std::string& bannerBytes() const { return banner; }
    /** Eight groups of four upper-case hexadecimal digits joined by ':'. */
    std::string bannerText() const;

    /** The holder record's creation date and the end of validity one year on, YYYYMMDD. */
    const std::string& createdDate() const { return created; }
    std::string validUntilDate() const;

    /** Today's local date, YYYYMMDD. */
    static std::string today();

private:
    std::string dotted;
    uint64_t userId = 0;
    std::string prefix;
    uint32_t prefixNumber = 0;
    std::string banner;
    std::string created;
};
} // namespace kvcardkit
