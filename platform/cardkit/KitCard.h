#pragma once

#include "platform/cardkit/KitObjects.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvcardkit
{
class KitReader;

/**
    A card handle: one insertion of a card in a reader, its one connection,
    and the card's last answer. Each card command first forgets the last
    answer, so a command that fails before the card answers leaves its own
    failure code behind instead of an older status word. T=0 answers 61xx
    are completed with GET RESPONSE and 6Cxx by repeating the command with the
    length asked for. Every member runs under the registry's lock.
*/
class KitCard
{
public:
    KitCard(KitReader& owner, uint64_t cardInsertion, int32_t cardModel);
    ~KitCard();

    KitCard(const KitCard&) = delete;
    KitCard& operator=(const KitCard&) = delete;

    uint64_t insertion() const { return cardInsertion; }
    KitReader& reader() { return owner; }

    int32_t model(int32_t& value);
    int32_t connect(int32_t shareMode, int32_t protocols);
    int32_t disconnect(int32_t disposition);

    int32_t selectFile(uint16_t fileId, uint32_t& size);
    int32_t readBinary(uint32_t offset, uint8_t* data, uint32_t& length, void (*progress)(uint32_t, uint32_t, void*),
                       void* progressUserData);
    int32_t checkKey(int32_t keyReference);
    int32_t resetSecurityContext();
    int32_t manageSecurityEnvironment(int32_t operation, int32_t algorithm, int32_t keyReference);
    int32_t performSecurityOperation(int32_t operation, const uint8_t* data, uint32_t length);
    int32_t fingerCount(int32_t& count);
    int32_t verifyFingerprint(int32_t finger);
    int32_t matchedFingerPosition(int32_t& position);
    int32_t transmit(const std::string& command, KitResponse*& response);

    int32_t responseData(uint8_t* data, uint32_t& length);
    int32_t responseStatus(uint16_t& statusWord);

private:
    /** 0 while the card is still the inserted one; else forgets the connection. */
    int32_t checkPresent();
    /** Forgets the last answer and notes the command's failure code until the card answers. */
    void beginCommand();
    /** Sends one command with 61xx and 6Cxx handled, keeping the card's answer.
        0 for 9000, DA3ZARO_E_CARD_STATUS for any other word, or a failure. */
    int32_t command(const std::string& apdu);
    int32_t exchange(const std::string& apdu, KitResponse& answer);
    int32_t fail(int32_t status);

    KitReader& owner;
    uint64_t cardInsertion;
    int32_t cardModel;
    bool connected = false;

    std::unique_ptr<KitResponse> lastResponse;
    int32_t lastFailure;
    int32_t matchedFinger = -1;
};
} // namespace kvcardkit
