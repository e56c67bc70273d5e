/*
 * Wraps the da3Zaro kit's C calls for tests. The constructor initializes one manager, and open
 * then takes a reader and its first card. connect, selectPath, readFile, transmit and
 * captureAndVerify act on that card or reader, so open must come first, and each returns the kit's
 * status. lastStatus and lastData report the card's answer to the latest command. bytesOf and
 * hexOf convert between hexadecimal text and raw bytes for test data.
 */
#include "KitTestSession.h"

#include "platform/cardkit/HexText.h"

#include <stdexcept>
#include <vector>

namespace kvcardkit::testing
{
KitTestSession::KitTestSession()
{
    // Kept so the destructor disposes the manager only after a successful initialization.
    initialized = da3ZaroManager_Initialize(&kitManager);
}

KitTestSession::~KitTestSession()
{
    if (initialized == DA3ZARO_OK)
        da3ZaroManager_Dispose(kitManager);
}

int32_t KitTestSession::open(int32_t readerIndex)
{
    int32_t status = da3ZaroManager_GetReader(kitManager, readerIndex, &kitReader);
    if (status != DA3ZARO_OK)
        return status;
    // Reset so a card from an earlier open cannot remain here if GetCard sets nothing.
    kitCard = nullptr;
    return da3ZaroReader_GetCard(kitReader, 0, &kitCard);
}

int32_t KitTestSession::connect()
{
    return da3Zaro_Connect(kitCard, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1);
}

int32_t KitTestSession::selectPath(std::initializer_list<uint16_t> path, uint32_t& size)
{
    // The path is always taken from 3F00, so an empty path selects 3F00 alone and size is its
    // size.
    int32_t status = da3Zaro_SelectFile(kitCard, 0x3F00, &size);
    for (uint16_t id : path)
    {
        // Each select's status is checked before the next id is tried, and the last select's
        // status is returned after the loop.
        if (status != DA3ZARO_OK)
            return status;
        status = da3Zaro_SelectFile(kitCard, id, &size);
    }
    return status;
}

int32_t KitTestSession::readFile(std::initializer_list<uint16_t> path, std::string& bytes)
{
    uint32_t size = 0;
    int32_t status = selectPath(path, size);
    if (status != DA3ZARO_OK)
        return status;
    // One extra byte keeps the buffer non-empty when size is 0; only length bytes are copied out.
    std::vector<uint8_t> area(size + 1);
    uint32_t length = size;
    status = da3Zaro_ReadBinary(kitCard, 0, area.data(), &length, nullptr, nullptr);
    if (status == DA3ZARO_OK)
        bytes.assign(reinterpret_cast<const char*>(area.data()), length);
    return status;
}

int32_t KitTestSession::lastStatus()
{
    uint16_t word = 0;
    const int32_t status = da3Zaro_GetResponseStatus(kitCard, &word);
    // On success the status word itself is returned, for example 0x9000.
    return status == DA3ZARO_OK ? word : status;
}

std::string KitTestSession::lastData()
{
    // Any failure to fetch the data gives an empty string.
    uint8_t area[5000];
    uint32_t length = sizeof area;
    if (da3Zaro_GetResponseData(kitCard, area, &length) != DA3ZARO_OK)
        return std::string();
    return std::string(reinterpret_cast<const char*>(area), length);
}

int32_t KitTestSession::transmit(const std::string& command, std::string& answer)
{
    da3ZaroCAPDU apdu = nullptr;
    int32_t status =
        da3ZaroCAPDU_FromBuffer(reinterpret_cast<const uint8_t*>(command.data()), uint32_t(command.size()), &apdu);
    if (status != DA3ZARO_OK)
        return status;
    da3ZaroRAPDU response = nullptr;
    status = da3Zaro_TransmitAPDU(kitCard, apdu, &response);
    // Disposed right after sending, whether or not the send succeeded.
    da3ZaroCAPDU_Dispose(apdu);
    if (status != DA3ZARO_OK)
        return status;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint8_t sw1 = 0;
    uint8_t sw2 = 0;
    if (da3ZaroRAPDU_GetData(response, &data, &length) != DA3ZARO_OK ||
        da3ZaroRAPDU_GetSW1(response, &sw1) != DA3ZARO_OK || da3ZaroRAPDU_GetSW2(response, &sw2) != DA3ZARO_OK)
        return DA3ZARO_E_GENERAL;
    // For data 01 02 and status 90 00, answer holds the bytes 01 02 90 00.
    answer.assign(reinterpret_cast<const char*>(data), length);
    answer += static_cast<char>(sw1);
    answer += static_cast<char>(sw2);
    return DA3ZARO_OK;
}

int32_t KitTestSession::captureAndVerify(int maxPolls)
{
    int32_t status = da3ZaroReader_StartCaptureTemplate(kitReader);
    if (status != DA3ZARO_OK)
        return status;
    int32_t capturing = 1;
    // Verification follows even if capture is still running after maxPolls polls; with maxPolls at
    // 0 no poll is made.
    for (int poll = 0; poll < maxPolls && capturing != 0; ++poll)
    {
        status = da3ZaroReader_IsCapturing(kitReader, &capturing);
        if (status != DA3ZARO_OK)
            return status;
    }
    return da3Zaro_VerifyFingerprintSecure(kitCard, 0);
}

std::string bytesOf(const std::string& hex)
{
    std::string bytes;
    if (!fromHexText(hex, bytes))
        throw std::invalid_argument("not hexadecimal: " + hex);
    return bytes;
}

std::string hexOf(const std::string& bytes)
{
    return toHexText(bytes);
}
} // namespace kvcardkit::testing
