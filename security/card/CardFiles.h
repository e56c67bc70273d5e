#pragma once

#include <cstdint>

#include "platform/cardkit/da3zaro.h"

namespace kvcard
{
/** The card's file system (ISO/IEC 7816-4 identifiers); every file is reached from the master file. */
constexpr std::uint16_t masterFileId = 0x3F00;

/** DF 00BE: the identity records, the data-store directory and the registration file. */
constexpr std::uint16_t recordsDirectoryId = 0x00BE;
constexpr std::uint16_t basicRecordFileId = 0x00C1;
constexpr std::uint16_t holderRecordFileId = 0x1D00;
constexpr std::uint16_t dataStoreDirectoryFileId = 0x00A1;
constexpr std::uint16_t registrationFileId = 0x00C0;

/** DF 00BA: the data-store files. */
constexpr std::uint16_t dataStoreDirectoryId = 0x00BA;

/** DF 01D3: the national-identity files FFxx. */
constexpr std::uint16_t nationalIdentityDirectoryId = 0x01D3;

/** DF 01DF: EF 0001, the public key. */
constexpr std::uint16_t publicKeyDirectoryId = 0x01DF;
constexpr std::uint16_t publicKeyFileId = 0x0001;

/** The card's private key; the holder's fingerprint verification is reference 08. */
constexpr std::int32_t privateKeyReference = 1;

/** Areas the files are read into; a file reported larger is refused, never cut. */
constexpr std::uint32_t recordAreaSize = 5000;
constexpr std::uint32_t nationalIdentityAreaSize = 1000;
constexpr std::uint32_t dataStoreDirectoryAreaSize = 10000;
constexpr std::uint32_t dataStoreFileAreaSize = 2000;
constexpr std::uint32_t publicKeyAreaSize = 5000;
constexpr std::uint32_t productionDataAreaSize = 65000;

/** SELECT by identifier; the reported size goes to size when given. */
bool selectCardFile(da3ZaroCard card, std::uint16_t fileId, std::uint32_t* size = nullptr);
} // namespace kvcard
