#pragma once

#include <ctime>
#include <string>

namespace kvportal
{
/**
    A holder's self-issued certificate in the card's own form, made by the
    card manager's certificate builder: version 1, unsigned, C=FR, O=kavro,
    OU=pilot, CN = the banner text, the serial from the card serial, valid
    from issuedAt for 2000 days. Throws std::invalid_argument when the key
    or the serial cannot be used.
*/
std::string holderCertificate(const std::string& publicKeyPem, const std::string& cardSerial,
                              const std::string& bannerText, std::time_t issuedAt);
} // namespace kvportal
