#pragma once

#include "platform/cardkit/CardImage.h"
#include "tools/kavro-card/GroupIdentity.h"
#include "tools/kavro-card/HolderDetails.h"

#include <cstdint>
#include <string>

namespace kvcardkit
{
/** A card image with the values the card manager will derive from it. */
struct MadeCard
{
    CardImage image;
    std::string publicKeyPem;
    /** The user id as the card manager reports it (dotted, or prefix~dotted). */
    std::string cardUserId;
    std::string bannerText;
    /** KVC7-module-batch-chip, as EF 00C1 states and the production data give it. */
    std::string serialNumber;
};

/**
    Makes a complete, consistent card for a holder: a new RSA-1024 key pair
    (key 1) with its public-key data object, the identity records, the
    registration file, the data store with its directory (the group's
    certificate under key 0), the national-identity files, the production
    life-cycle data and an enrolled fingerprint template.
*/
class CardImageMaker
{
public:
    // The card's files.
    static constexpr uint16_t registeredDirectory = 0x00BE;
    static constexpr uint16_t cardRecord = 0x00C1;
    static constexpr uint16_t holderRecord = 0x1D00;
    static constexpr uint16_t dataStoreDirectory = 0x00A1;
    static constexpr uint16_t registrationFile = 0x00C0;
    static constexpr uint16_t dataStoreFiles = 0x00BA;
    static constexpr uint16_t nationalIdentity = 0x01D3;
    static constexpr uint16_t publicKeyDirectory = 0x01DF;
    static constexpr uint16_t publicKeyFile = 0x0001;
    static constexpr uint16_t firstDataStoreFile = 0x0B00;

    /** Throws std::invalid_argument for details that cannot go on a card. */
    static MadeCard make(const HolderDetails& holder, const GroupIdentity& group,
                         const CardOptions& options = CardOptions());

    /** The ISO/IEC 7816-8 public-key data object of an RSA-1024 key:
        7F49 81 88 { 81 81 80 modulus, 82 03 exponent }, 140 bytes. */
    static std::string publicKeyDataObject(const std::string& modulus, const std::string& exponent);
};
} // namespace kvcardkit
