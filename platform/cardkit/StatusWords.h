/*
 * Names the two-byte status words the emulated card answers with, SW1 in the high byte and SW2 in
 * the low. They therefore compare directly with the kit's SW1 * 256 + SW2 form.
 */
#pragma once

#include <cstdint>

namespace kvcardkit
{
/** The ISO/IEC 7816-4 status words that the emulated card answers. */
namespace sw
{
// Only this word counts as success; kit card commands that get any other word fail with
// DA3ZARO_E_CARD_STATUS.
constexpr uint16_t success = 0x9000;
constexpr uint16_t endOfFileReached = 0x6282;
constexpr uint16_t verificationFailed = 0x63C0; // low nibble: tries left
constexpr uint16_t wrongLength = 0x6700;
constexpr uint16_t incompatibleFileStructure = 0x6981;
constexpr uint16_t securityStatusNotSatisfied = 0x6982;
constexpr uint16_t authenticationBlocked = 0x6983;
constexpr uint16_t conditionsNotSatisfied = 0x6985;
constexpr uint16_t noCurrentEf = 0x6986;
constexpr uint16_t incorrectData = 0x6A80;
constexpr uint16_t fileNotFound = 0x6A82;
constexpr uint16_t incorrectParameters = 0x6A86;
constexpr uint16_t referenceNotFound = 0x6A88;
constexpr uint16_t wrongOffset = 0x6B00;
constexpr uint16_t instructionNotSupported = 0x6D00;
constexpr uint16_t classNotSupported = 0x6E00;
constexpr uint16_t noPreciseDiagnosis = 0x6F00;
} // namespace sw
} // namespace kvcardkit
