#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/cardkit/da3zaro.h"

namespace kvcard
{
/** A fixed 5-byte card command: CLA INS P1 P2 and P3. */
using ApduCommand = std::array<std::uint8_t, 5>;

/** VERIFY without data: the verification status of the holder's fingerprint (reference 08). */
constexpr ApduCommand verifyStatusCommand { 0x00, 0x20, 0x00, 0x08, 0x00 };

/** GET DATA of the card production life-cycle data (tag 9F7F). */
constexpr ApduCommand productionDataCommand { 0x00, 0xCA, 0x9F, 0x7F, 0x00 };

/** transmitApdu's results besides 0 (9000) and a status word. */
enum ApduResult : std::int32_t
{
    apduAnsweredOk = 0,
    apduKitFailure = -1,      // a kit call failed
    apduResponseTooLong = -2, // the response data do not fit the area
    apduCommandNotMade = -3   // the kit could not make the command object
};

/**
    Sends command to card through a command object of its own, made for this
    send and freed on every path. length holds the area's size on entry and
    the response data's length when the card answers 9000, which gives 0
    with the data copied into area. Any other answer gives its status word
    SW1 * 256 + SW2; kit failures give the negative ApduResult codes.
*/
std::int32_t transmitApdu(da3ZaroCard card, std::uint8_t* area, std::uint32_t& length, const ApduCommand& command);

/**
    An area of size bytes for a response, not filled beforehand: the card
    writes the few bytes it answers and only those are read (transmitApdu's
    length), so a large area costs neither a fill nor its fresh pages.
*/
inline std::unique_ptr<std::uint8_t[]> responseArea(std::uint32_t size)
{
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}
} // namespace kvcard
