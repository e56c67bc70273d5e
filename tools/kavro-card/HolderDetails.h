#pragma once

#include "platform/cardkit/CardImage.h"

#include <cstdint>
#include <string>

namespace kvcardkit
{
/** Who the card is for: the values of the identity records. Texts are UTF-8. */
struct HolderDetails
{
    std::string civility;
    std::string firstName;
    std::string secondName;
    std::string thirdName;
    std::string surname;
    std::string surnameExtension;
    std::string suffix;
    std::string alias;
    /** Dotted user id a.b.c.d.e; a first number with bit 3 set (8 and up) makes it standalone. */
    std::string userId = "8.0.0.0.1";
    /** The banner's prefix, XXXX:XXXX. */
    std::string prefix = "FEA0:0000";
    uint32_t countryCode = 250;
    /** The banner's last 24 bits. */
    uint32_t cp = 0;
    /** Empty: twelve digits made from the user id. */
    std::string identificationNumber;
    std::string identificationQualifier = "NATIONAL ID";
    std::string mn;
    std::string notify1;
    std::string notify2;
    std::string notify3;
    /** Creation date YYYYMMDD; empty: today. Validity ends one year later. */
    std::string created;
};

/** How far the card is through registration: what the registration file holds. */
enum class Registration
{
    active,      // more than 50 bytes: a valid card
    initialised, // 50 bytes or fewer: awaiting account activation
    none         // no registration file and no key: not enrolled
};

/** The card's own make-up beyond the holder. */
struct CardOptions
{
    Registration registration = Registration::active;
    int tryLimit = 5;
    ReaderBehaviour reader;
    /** Offer T=1 only (the default card speaks T=0). */
    bool t1Only = false;
    /** The chip serial, eight hexadecimal digits; empty: random. */
    std::string chipSerial;
};
} // namespace kvcardkit
