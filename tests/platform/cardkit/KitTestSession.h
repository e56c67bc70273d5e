#pragma once

#include "platform/cardkit/da3zaro.h"

#include <cstdint>
#include <string>

namespace kvcardkit::testing
{
/**
    Drives the kit the way the card manager does, for tests: one manager, the
    first reader with a card, and helpers that read a file or send raw bytes.
    Every helper reports the kit's status so tests can assert on it.
*/
class KitTestSession
{
public:
    KitTestSession();
    ~KitTestSession();

    KitTestSession(const KitTestSession&) = delete;
    KitTestSession& operator=(const KitTestSession&) = delete;

    int32_t initializeStatus() const { return initialized; }
    da3ZaroManager manager() const { return kitManager; }

    /** The reader at index and its card (null when empty). */
    int32_t open(int32_t readerIndex = 0);
    da3ZaroReader reader() const { return kitReader; }
    da3ZaroCard card() const { return kitCard; }

    int32_t connect();
    /** Selects 3F00, then each id of the path; the last one's size in size. */
    int32_t selectPath(std::initializer_list<uint16_t> path, uint32_t& size);
    /** Selects 3F00 and the path, then reads the whole file. */
    int32_t readFile(std::initializer_list<uint16_t> path, std::string& bytes);
    /** The card's last status word, or the kit's failure code as a negative number. */
    int32_t lastStatus();
    /** The last response's data. */
    std::string lastData();
    /** Sends raw bytes with da3Zaro_TransmitAPDU; answer is data followed by SW1 SW2. */
    int32_t transmit(const std::string& command, std::string& answer);
    /** Captures with the reader's script, polling at most maxPolls times, then has the card match. */
    int32_t captureAndVerify(int maxPolls = 100);

private:
    int32_t initialized = DA3ZARO_E_GENERAL;
    da3ZaroManager kitManager = nullptr;
    da3ZaroReader kitReader = nullptr;
    da3ZaroCard kitCard = nullptr;
};

/** Bytes from hexadecimal text (blanks allowed); throws on bad text. */
std::string bytesOf(const std::string& hex);
/** Upper-case hexadecimal of bytes. */
std::string hexOf(const std::string& bytes);
} // namespace kvcardkit::testing
