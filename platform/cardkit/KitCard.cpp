/*
 * A card handle turns each kit operation into an APDU and sends it through command(), which checks
 * that the same insertion is present and connected. command() then runs exchange() to loop over
 * transmit for 61xx and 6Cxx answers. The final answer is owned by lastResponse and also
 * registered in KitRegistry's responses set, just as the constructor registers the handle in its
 * cards set; the destructor and each new command remove the old answer from that set. responseData
 * and responseStatus read that answer, or lastFailure when a command failed before the card
 * replied. matchedFinger records a successful fingerprint verification until a reset or the next
 * attempt.
 */
#include "platform/cardkit/KitCard.h"

#include "platform/cardkit/BerLength.h"
#include "platform/cardkit/KitReader.h"
#include "platform/cardkit/KitRegistry.h"
#include "platform/cardkit/da3zaro.h"

#include <algorithm>
#include <cstring>

namespace kvcardkit
{
namespace
{
// One short Le byte per READ BINARY, so reads go in chunks of at most 255 bytes.
constexpr std::size_t maxChunk = 255;
// Highest offset P1-P2 can carry while P1's top bit stays clear.
constexpr uint32_t maxOffset = 0x7FFF;
// Bounds the 61xx/6Cxx loop so a card that keeps answering 61xx cannot hold the lock forever.
constexpr int maxExchanges = 64;
// Cap on data gathered across all GET RESPONSE rounds of one command.
constexpr std::size_t maxResponse = 65536;
constexpr std::size_t maxCommandData = 255;

// Each value is truncated to a char; callers pass values from 0 to 255.
std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int value : values)
        result += static_cast<char>(value);
    return result;
}

// Short form below 0x80, else the one-byte long form: 200 gives 81 C8; callers keep lengths at or
// under 255.
std::string berLength(std::size_t length)
{
    if (length < 0x80)
        return bytes({ static_cast<int>(length) });
    return bytes({ 0x81, static_cast<int>(length) });
}

// The file size an FCP template reports: tag 80 (data bytes), else 81 (total), else 0.
uint32_t sizeFromControlParameters(const std::string& fcp)
{
    std::size_t position = 0;
    std::size_t length = 0;
    if (fcp.empty() || static_cast<uint8_t>(fcp[0]) != 0x62)
        return 0;
    ++position;
    if (!readBerLength(fcp, position, length) || position + length > fcp.size())
        return 0;
    const std::size_t end = position + length;
    uint32_t total = 0;
    bool haveTotal = false;
    // Tags are read as single bytes; tag 80 returns at once, while 81 is kept in case no 80
    // follows: 62 07 81 02 02 00 80 01 10 gives 0x10, not 0x200.
    while (position < end)
    {
        const auto tag = static_cast<uint8_t>(fcp[position++]);
        std::size_t valueLength = 0;
        if (!readBerLength(fcp, position, valueLength) || position + valueLength > end)
            return 0;
        // Values longer than four bytes are skipped, since they would not fit a uint32_t.
        if ((tag == 0x80 || tag == 0x81) && valueLength >= 1 && valueLength <= 4)
        {
            uint32_t value = 0;
            for (std::size_t index = 0; index < valueLength; ++index)
                value = (value << 8) | static_cast<uint8_t>(fcp[position + index]);
            if (tag == 0x80)
                return value;
            total = value;
            haveTotal = true;
        }
        position += valueLength;
    }
    return haveTotal ? total : 0;
}
} // namespace

KitCard::KitCard(KitReader& reader, uint64_t insertion, int32_t modelOfCard)
    : owner(reader), cardInsertion(insertion), cardModel(modelOfCard), lastFailure(DA3ZARO_E_GENERAL)
{
    KitRegistry::instance().cards.insert(this);
}

KitCard::~KitCard()
{
    // Removed from the registry before unique_ptr frees it, so the registry never holds a freed
    // answer.
    if (lastResponse)
        KitRegistry::instance().responses.erase(lastResponse.get());
    KitRegistry::instance().cards.erase(this);
}

int32_t KitCard::checkPresent()
{
    uint64_t insertion = 0;
    int32_t model = 0;
    const int32_t status = owner.backend().cardInsertion(owner.backendId(), insertion, model);
    // A different insertion number means the card was pulled and put back, so this handle is stale
    // even though a card is present.
    if (status != DA3ZARO_OK || insertion != cardInsertion)
    {
        connected = false;
        return DA3ZARO_E_NO_CARD;
    }
    return DA3ZARO_OK;
}

void KitCard::beginCommand()
{
    if (lastResponse)
    {
        KitRegistry::instance().responses.erase(lastResponse.get());
        lastResponse.reset();
    }
    // Stays the general failure until the card answers, so responseData after an early failure
    // does not report an older answer.
    lastFailure = DA3ZARO_E_GENERAL;
}

int32_t KitCard::fail(int32_t status)
{
    lastFailure = status;
    return status;
}

int32_t KitCard::model(int32_t& value)
{
    const int32_t status = checkPresent();
    if (status == DA3ZARO_OK)
        value = cardModel;
    return status;
}

int32_t KitCard::connect(int32_t shareMode, int32_t protocols)
{
    int32_t status = checkPresent();
    // An already connected handle returns 0 without connecting again.
    if (status != DA3ZARO_OK || connected)
        return status;
    status = owner.backend().connect(owner.backendId(), cardInsertion, shareMode, protocols);
    connected = status == DA3ZARO_OK;
    return status;
}

int32_t KitCard::disconnect(int32_t disposition)
{
    if (disposition != DA3ZARO_LEAVE_CARD && disposition != DA3ZARO_RESET_CARD)
        return DA3ZARO_E_GENERAL;
    const int32_t status = checkPresent();
    if (status != DA3ZARO_OK)
        return status;
    ReaderBackend& backend = owner.backend();
    if (!connected)
    {
        // A reset is a promise that no verification survives: keep it without a connection too.
        if (disposition == DA3ZARO_RESET_CARD && backend.connect(owner.backendId(), cardInsertion, DA3ZARO_SHARE_SHARED,
                                                                 DA3ZARO_PROTOCOL_T0_OR_T1) == DA3ZARO_OK)
            backend.disconnect(owner.backendId(), cardInsertion, DA3ZARO_RESET_CARD);
        // Without a connection the matched finger is dropped for either disposition.
        matchedFinger = -1;
        return DA3ZARO_OK;
    }
    // Cleared before the backend call, so a failing disconnect still leaves the handle
    // disconnected.
    connected = false;
    if (disposition == DA3ZARO_RESET_CARD)
        matchedFinger = -1;
    return backend.disconnect(owner.backendId(), cardInsertion, disposition);
}

int32_t KitCard::exchange(const std::string& apdu, KitResponse& answer)
{
    ReaderBackend& backend = owner.backend();
    std::string toSend = apdu;
    std::string response;
    bool lengthCorrected = false;
    for (int round = 0; round < maxExchanges; ++round)
    {
        const int32_t status = backend.transmit(owner.backendId(), cardInsertion, toSend, response);
        if (status != DA3ZARO_OK)
        {
            if (status == DA3ZARO_E_NO_CARD)
                connected = false;
            return status;
        }
        if (response.size() < 2)
            return DA3ZARO_E_TRANSPORT;
        const auto sw1 = static_cast<uint8_t>(response[response.size() - 2]);
        const auto sw2 = static_cast<uint8_t>(response[response.size() - 1]);
        // Data from every round accumulates; the status word is taken from the final round only.
        answer.data.append(response, 0, response.size() - 2);
        if (answer.data.size() > maxResponse)
            return DA3ZARO_E_TRANSPORT;
        // For example, 61 10 sends 00 C0 00 00 10 and appends whatever that returns.
        if (sw1 == 0x61)
        {
            toSend = bytes({ 0x00, 0xC0, 0x00, 0x00, sw2 });
            continue;
        }
        // Done once per command and only when the command is long enough to end in an Le byte; a
        // second 6Cxx becomes the final status.
        if (sw1 == 0x6C && !lengthCorrected && apdu.size() >= 5)
        {
            // Wrong Le: the card said how many bytes it has; ask again for exactly those.
            lengthCorrected = true;
            // The caller's command gets the new Le: 00 B0 00 00 FF answered with 6C 20 is sent
            // again as 00 B0 00 00 20.
            toSend = apdu;
            toSend.back() = static_cast<char>(sw2);
            // Data already gathered is dropped, since the repeat returns it all.
            answer.data.clear();
            continue;
        }
        answer.sw1 = sw1;
        answer.sw2 = sw2;
        return DA3ZARO_OK;
    }
    return DA3ZARO_E_TRANSPORT;
}

int32_t KitCard::command(const std::string& apdu)
{
    beginCommand();
    int32_t status = checkPresent();
    if (status != DA3ZARO_OK)
        return fail(status);
    // A present card that was never connected is treated as no card.
    if (!connected)
        return fail(DA3ZARO_E_NO_CARD);
    auto answer = std::make_unique<KitResponse>();
    status = exchange(apdu, *answer);
    if (status != DA3ZARO_OK)
        return fail(status);
    const bool success = answer->sw1 == 0x90 && answer->sw2 == 0x00;
    // A non-9000 answer is kept too, with lastFailure 0, so responseStatus can report its word.
    KitRegistry::instance().responses.insert(answer.get());
    lastResponse = std::move(answer);
    lastFailure = DA3ZARO_OK;
    return success ? DA3ZARO_OK : DA3ZARO_E_CARD_STATUS;
}

int32_t KitCard::selectFile(uint16_t fileId, uint32_t& size)
{
    // SELECT by file identifier with P2 04 asking for the FCP template, which
    // sizeFromControlParameters then reads.
    const int32_t status = command(bytes({ 0x00, 0xA4, 0x00, 0x04, 0x02, fileId >> 8, fileId & 0xFF, 0x00 }));
    if (status != DA3ZARO_OK)
        return status;
    // Size is 0 when the FCP has neither tag 80 nor tag 81.
    size = sizeFromControlParameters(lastResponse->data);
    return DA3ZARO_OK;
}

int32_t KitCard::readBinary(uint32_t offset, uint8_t* data, uint32_t& length,
                            void (*progress)(uint32_t, uint32_t, void*), void* progressUserData)
{
    beginCommand();
    if (data == nullptr && length > 0)
        return fail(DA3ZARO_E_GENERAL);
    const uint32_t wanted = length;
    uint32_t done = 0;
    while (done < wanted)
    {
        // Offsets are checked per chunk: reading 600 bytes at 0x7F00 sends chunks at 0x7F00 and
        // 0x7FFF, then fails at 0x80FE, discarding what was read and leaving length unchanged.
        const uint32_t position = offset + done;
        if (position > maxOffset)
            return fail(DA3ZARO_E_GENERAL);
        // 600 bytes go as 255, 255 and 90.
        const auto chunk = static_cast<uint32_t>(std::min<std::size_t>(maxChunk, wanted - done));
        const int32_t status = command(bytes({ 0x00, 0xB0, static_cast<int>(position >> 8),
                                               static_cast<int>(position & 0xFF), static_cast<int>(chunk) }));
        if (status == DA3ZARO_E_CARD_STATUS && lastResponse)
        {
            const uint16_t word = static_cast<uint16_t>((lastResponse->sw1 << 8) | lastResponse->sw2);
            // The file ended before the count asked for: what came is what there is.
            if (word == 0x6282 || (word == 0x6B00 && done > 0))
            {
                // This last partial chunk does not call progress.
                const auto got = static_cast<uint32_t>(std::min<std::size_t>(lastResponse->data.size(), chunk));
                std::memcpy(data + done, lastResponse->data.data(), got);
                done += got;
                break;
            }
        }
        if (status != DA3ZARO_OK)
            return status;
        const auto got = static_cast<uint32_t>(std::min<std::size_t>(lastResponse->data.size(), chunk));
        std::memcpy(data + done, lastResponse->data.data(), got);
        done += got;
        if (progress != nullptr)
            progress(done, wanted, progressUserData);
        // A short chunk means the file ended, so no further command is sent.
        if (got < chunk)
            break;
    }
    length = done;
    return DA3ZARO_OK;
}

int32_t KitCard::checkKey(int32_t keyReference)
{
    // Rejected before anything is sent; beginCommand ensures no older answer is reported for it.
    if (keyReference < 0 || keyReference > 0xFF)
    {
        beginCommand();
        return fail(DA3ZARO_E_GENERAL);
    }
    // MSE SET with a B6 template holding only the key reference tag 84.
    return command(bytes({ 0x00, 0x22, 0x41, 0xB6, 0x03, 0x84, 0x01, keyReference }));
}

int32_t KitCard::resetSecurityContext()
{
    // VERIFY with P1 FF and reference 08, which in ISO 7816-4 resets that reference's verification
    // status.
    return command(bytes({ 0x00, 0x20, 0xFF, 0x08 }));
}

int32_t KitCard::manageSecurityEnvironment(int32_t operation, int32_t algorithm, int32_t keyReference)
{
    const int templateTag = operation == DA3ZARO_MSE_SIGNATURE      ? 0xB6
                            : operation == DA3ZARO_MSE_DECIPHERMENT ? 0xB8
                                                                    : 0;
    if (templateTag == 0 || algorithm < 0 || algorithm > 0xFF || keyReference < 0 || keyReference > 0xFF)
    {
        beginCommand();
        return fail(DA3ZARO_E_GENERAL);
    }
    // Lc 06 covers 80 01 algorithm and 84 01 key reference.
    return command(bytes({ 0x00, 0x22, 0x41, templateTag, 0x06, 0x80, 0x01, algorithm, 0x84, 0x01, keyReference }));
}

int32_t KitCard::performSecurityOperation(int32_t operation, const uint8_t* data, uint32_t length)
{
    std::string body;
    std::string header;
    if (operation == DA3ZARO_PSO_COMPUTE_SIGNATURE)
        header = bytes({ 0x00, 0x2A, 0x9E, 0x9A });
    else if (operation == DA3ZARO_PSO_DECIPHER)
    {
        header = bytes({ 0x00, 0x2A, 0x80, 0x86 });
        body = bytes({ 0x00 }); // padding indicator
    }
    // An unknown operation leaves header empty; deciphering allows at most 254 data bytes because
    // the indicator takes one.
    if (header.empty() || data == nullptr || length == 0 || body.size() + length > maxCommandData)
    {
        beginCommand();
        return fail(DA3ZARO_E_GENERAL);
    }
    body.append(reinterpret_cast<const char*>(data), length);
    // Signing 32 bytes sends 00 2A 9E 9A 20, the bytes, then Le 00; deciphering them sends Lc 21
    // with the 00 indicator first.
    return command(header + bytes({ static_cast<int>(body.size()) }) + body + bytes({ 0x00 }));
}

int32_t KitCard::fingerCount(int32_t& count)
{
    // GET DATA for 01 08; the count is the first byte of the answer.
    const int32_t status = command(bytes({ 0x00, 0xCA, 0x01, 0x08, 0x00 }));
    if (status != DA3ZARO_OK)
        return status;
    if (lastResponse->data.empty())
        return DA3ZARO_E_TRANSPORT;
    count = static_cast<uint8_t>(lastResponse->data[0]);
    return DA3ZARO_OK;
}

int32_t KitCard::verifyFingerprint(int32_t finger)
{
    beginCommand();
    // Cleared first, so any failure below leaves no matched finger.
    matchedFinger = -1;
    if (finger < 0)
        return fail(DA3ZARO_E_GENERAL);
    std::string fingerTemplate;
    // The template comes from the reader's sensor capture, not from the card.
    const int32_t status = owner.backend().capturedTemplate(owner.backendId(), fingerTemplate);
    if (status != DA3ZARO_OK)
        return fail(status);
    if (fingerTemplate.empty())
        return fail(DA3ZARO_E_GENERAL);
    // A 100-byte template gives inner 81 64 plus 100 bytes (102) and data 7F 2E 66 plus inner
    // (105); templates up to 248 bytes fit 255.
    const std::string inner = bytes({ 0x81 }) + berLength(fingerTemplate.size()) + fingerTemplate;
    const std::string data = bytes({ 0x7F, 0x2E }) + berLength(inner.size()) + inner;
    if (data.size() > maxCommandData)
        return fail(DA3ZARO_E_GENERAL);
    // VERIFY for reference 08 with no Le byte.
    const int32_t result = command(bytes({ 0x00, 0x20, 0x00, 0x08, static_cast<int>(data.size()) }) + data);
    if (result == DA3ZARO_OK)
        matchedFinger = finger;
    return result;
}

int32_t KitCard::matchedFingerPosition(int32_t& position)
{
    if (matchedFinger < 0)
        return DA3ZARO_E_GENERAL;
    position = matchedFinger;
    return DA3ZARO_OK;
}

int32_t KitCard::transmit(const std::string& apdu, KitResponse*& response)
{
    const int32_t status = command(apdu);
    // A non-9000 answer still succeeds here; the pointer stays owned by lastResponse and lasts
    // until the next command or the handle's destruction.
    if (status != DA3ZARO_OK && status != DA3ZARO_E_CARD_STATUS)
        return status;
    response = lastResponse.get();
    return DA3ZARO_OK;
}

int32_t KitCard::responseData(uint8_t* data, uint32_t& length)
{
    // Without an answer this reports the last command's failure, or the general one.
    if (!lastResponse)
        return lastFailure != DA3ZARO_OK ? lastFailure : DA3ZARO_E_GENERAL;
    const std::string& held = lastResponse->data;
    // On a short buffer, length becomes the size needed: null data with a 12-byte answer gives
    // DA3ZARO_E_BUFFER_TOO_SMALL and 12, while an empty answer succeeds with 0.
    if (held.size() > length || (data == nullptr && !held.empty()))
    {
        length = static_cast<uint32_t>(held.size());
        return DA3ZARO_E_BUFFER_TOO_SMALL;
    }
    if (!held.empty())
        std::memcpy(data, held.data(), held.size());
    length = static_cast<uint32_t>(held.size());
    return DA3ZARO_OK;
}

int32_t KitCard::responseStatus(uint16_t& statusWord)
{
    if (!lastResponse)
        return lastFailure != DA3ZARO_OK ? lastFailure : DA3ZARO_E_GENERAL;
    statusWord = static_cast<uint16_t>((lastResponse->sw1 << 8) | lastResponse->sw2);
    return DA3ZARO_OK;
}
} // namespace kvcardkit
