#pragma once

#include <string>

namespace kvcard
{
/**
    The card's identity record (EF 00C1, or built from a national-identity
    card). Every field is UTF-8 text, empty until read.
*/
struct CardBasicInfo
{
    std::string VERSION;       // CV
    std::string PREFIX;        // PX: the banner's prefix as hexadecimal text, such as FEA0:0000
    std::string SERIAL_NUMBER; // SN: four groups joined by '-'
    std::string DATE_CREATED;  // DC
    std::string OWNER_ID;      // UU: the holder's dotted user id

    /** Sets every field from the key=value text of EF 00C1; a key the text lacks empties its field. */
    void assignFromRecord(const std::string& recordText);
};
} // namespace kvcard
