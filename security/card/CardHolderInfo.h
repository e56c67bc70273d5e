#pragma once

#include <string>

namespace kvcard
{
/**
    The holder's identity record (EF 1D00, or the national-identity files).
    Every field is UTF-8 text, empty until read; the notification texts come
    only from a national-identity card.
*/
struct CardHolderInfo
{
    std::string CIVILITY;                 // CT
    std::string FIRST_NAME;               // N1
    std::string SECOND_NAME;              // N2
    std::string THIRD_NAME;               // N3
    std::string SURNAME;                  // S1
    std::string SURNAME_EXTENSION;        // S2
    std::string SUFFIX;                   // SX
    std::string ALIAS;                    // AS
    std::string NUMERIC_COUNTRY_CODE;     // CC: decimal
    std::string IDENTIFICATION_NUMBER;    // IN
    std::string IDENTIFICATION_QUALIFIER; // IQ
    std::string NOTIFY1;
    std::string NOTIFY2;
    std::string NOTIFY3;
    std::string DATE_CREATED; // DC
    std::string VALID_UNTIL;  // DU
    std::string MN;           // MN
    std::string CP;           // CP: the banner's last part, decimal

    /**
        Sets every field but the notification texts from the key=value text
        of EF 1D00; a key the text lacks empties its field.
    */
    void assignFromRecord(const std::string& recordText);
};
} // namespace kvcard
