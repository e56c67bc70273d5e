#pragma once

#include "platform/cardkit/CardImage.h"
#include "platform/cardkit/CommandApdu.h"
#include "platform/cardkit/RsaKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kvcardkit
{
/**
    A smart card answering ISO/IEC 7816-4 and -8 command APDUs from a card
    image: SELECT and READ BINARY over the image's files, VERIFY of the
    fingerprint reference 08 (match on card, try counter, blocking),
    MANAGE SECURITY ENVIRONMENT and PERFORM SECURITY OPERATION with the
    image's private keys, GET DATA of the production life-cycle data and the
    finger count, GET RESPONSE.

    The card enforces its access rights: signing and deciphering need
    reference 08 verified in the current session. reset() ends the session
    (verification, security environment, current DF and EF, pending
    response); the try counter survives it and is handed to the persistence
    callback whenever it changes.

    Under T=0 a command that carries data and produces data answers 61xx and
    leaves the data for GET RESPONSE; under T=1 it answers at once.

    Not thread-safe: its owner serialises the calls.
*/
class CardEmulator
{
public:
    enum class Protocol
    {
        t0,
        t1
    };

    /** Throws CardImageError when a key of the image cannot be used. */
    explicit CardEmulator(CardImage image);

    const CardImage& image() const { return cardImage; }
    int32_t model() const { return cardImage.model; }

    /** The protocols the ATR offers: bit 0 T=0, bit 1 T=1. */
    int offeredProtocols() const { return protocols; }
    void setProtocol(Protocol chosen) { protocol = chosen; }
    Protocol activeProtocol() const { return protocol; }

    /** A warm reset: a new session on the same card. */
    void reset();

    /** Answers one command: response data followed by SW1 SW2. */
    std::string transmit(const std::string& command);

    /** Called with the image after each change of the try counter. */
    void setPersistence(std::function<void(const CardImage&)> callback) { persist = std::move(callback); }

    bool isVerified() const { return verified; }
    int tryCounter() const { return cardImage.tryCounter; }

private:
    struct Environment
    {
        uint8_t templateTag = 0; // B6 signature, B8 decipherment, 0 none
        int algorithm = -1;
        int keyReference = -1;
    };

    std::string answer(const CommandApdu& command);
    std::string select(const CommandApdu& command);
    std::string readBinary(const CommandApdu& command);
    std::string verify(const CommandApdu& command);
    std::string verifyFingerprint(const std::string& data);
    std::string manageSecurityEnvironment(const CommandApdu& command);
    std::string performSecurityOperation(const CommandApdu& command);
    std::string getData(const CommandApdu& command);
    std::string getResponse(const CommandApdu& command);

    /** Data to send back for a command that carried data: 61xx under T=0. */
    std::string withData(const CommandApdu& command, const std::string& data);
    /** The image's key of this reference, decoded at its first use; null when there is none or it is unusable. */
    const RsaKey* privateKey(int reference) const;
    const RsaKey* usableKey(uint8_t templateTag) const;
    std::string triesLeftWord() const;
    void setTryCounter(int value);

    CardImage cardImage;
    mutable std::map<int, std::shared_ptr<const RsaKey>> privateKeys;
    int protocols = 1;
    Protocol protocol = Protocol::t0;
    std::function<void(const CardImage&)> persist;

    // The session.
    bool verified = false;
    std::vector<uint16_t> currentDirectory;
    const CardFile* currentFile = nullptr;
    Environment environment;
    std::string pendingResponse;
};
} // namespace kvcardkit
