#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <openssl/evp.h>

namespace kvcard
{
/**
    The certificate serial of a card serial "a-b-c-d": the fourth group
    decoded from hexadecimal and shifted, first byte to last, into a 32-bit
    signed integer (so of a longer group the last four bytes count). False
    when the serial has not four groups.
*/
bool certificateSerialOfCardSerial(const std::string& cardSerial, std::int32_t& serial);

/** The user certificate's validity: 2000 days from its making. */
constexpr long userCertificateLifetimeSeconds = 172800000L;

/**
    The DER bytes of the holder's self-issued X.509 certificate (version 1):
    serial, subject and issuer C=FR, O=kavro, OU=pilot, CN=commonName,
    valid from now for userCertificateLifetimeSeconds, the given public key.
    It is not signed: it carries a fixed signature algorithm identifier and
    an empty signature, which no verifier accepts. Empty when encoding fails.
*/
std::string encodeUnsignedUserCertificate(EVP_PKEY* publicKey, std::int32_t serial, const std::string& commonName,
                                          std::time_t now);
} // namespace kvcard
