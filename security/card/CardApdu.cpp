/*
 * Sends one fixed command to the card and copies the data of a 9000 answer into the caller's area.
 * The kit's command object is held in a unique_ptr whose deleter disposes it, so every return
 * after it is made frees it.
 */
#include "security/card/CardApdu.h"

#include <cstring>
#include <memory>

namespace kvcard
{
namespace
{
struct CommandDisposer
{
    void operator()(da3ZaroCAPDUObject* command) const noexcept { da3ZaroCAPDU_Dispose(command); }
};
using CommandPtr = std::unique_ptr<da3ZaroCAPDUObject, CommandDisposer>;
} // namespace

std::int32_t transmitApdu(da3ZaroCard card, std::uint8_t* area, std::uint32_t& length, const ApduCommand& command)
{
    da3ZaroCAPDU made = nullptr;
    if (da3ZaroCAPDU_FromBuffer(command.data(), static_cast<std::uint32_t>(command.size()), &made) != DA3ZARO_OK ||
        made == nullptr)
        return apduCommandNotMade;
    const CommandPtr owned(made);

    da3ZaroRAPDU response = nullptr;
    std::uint8_t sw1 = 0;
    std::uint8_t sw2 = 0;
    if (da3Zaro_TransmitAPDU(card, owned.get(), &response) != DA3ZARO_OK ||
        da3ZaroRAPDU_GetSW1(response, &sw1) != DA3ZARO_OK || da3ZaroRAPDU_GetSW2(response, &sw2) != DA3ZARO_OK)
        return apduKitFailure;
    // A refusal returns its status word, which is always positive: SW1 0x63 with SW2 0xC2 gives
    // 25538 (0x63C2).
    if (sw1 != 0x90 || sw2 != 0x00)
        return static_cast<std::int32_t>(sw1) * 256 + sw2;

    const std::uint8_t* data = nullptr;
    std::uint32_t dataLength = 0;
    if (da3ZaroRAPDU_GetData(response, &data, &dataLength) != DA3ZARO_OK)
        return apduKitFailure;
    // Data longer than the area are refused, never cut, and length then keeps the area's size.
    if (dataLength > length)
        return apduResponseTooLong;
    if (dataLength > 0)
        std::memcpy(area, data, dataLength);
    length = dataLength;
    return apduAnsweredOk;
}
} // namespace kvcard
