#pragma once

// The one emulated-card set-up every test bench stands on: a proper emulated
// reader, a card put in it and read as the card gate reads it, and the
// fingerprint step that lets the card sign and decipher.

#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/CardManager.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <cstdint>

namespace testsupport
{
/** A reader with a fingerprint sensor, which the card manager's probe takes. */
constexpr const char* properReaderName = "id3 Semiconductors BIOTHENTIC Emulated 00 00";

/** The authentication group that the test cards carry (made once: key generation is slow). */
const kvcardkit::GroupIdentity& testGroup();

/**
    Starts from no reader and a process without TARNIL_CARD_IMAGE, plugs one
    proper reader in, and leaves no reader behind. One at a time in a process.
*/
class EmulatedCardReader
{
public:
    EmulatedCardReader();
    ~EmulatedCardReader();

    EmulatedCardReader(const EmulatedCardReader&) = delete;
    EmulatedCardReader& operator=(const EmulatedCardReader&) = delete;

    /** Puts the card in (replacing any); the finger comes at once, whatever the image's own script says. */
    void insert(const kvcardkit::CardImage& image);
    void removeCard();

    std::uint64_t id() const { return reader; }

    static kvcardkit::EmulatedReaders& readers() { return kvcardkit::EmulatedReaders::instance(); }

private:
    std::uint64_t reader = 0;
};

/** Restarts the manager's kit, probes the card and reads the holder's records; fails the test otherwise. */
void readCard(kvcard::CardManager& manager);

/**
    The card gate's fingerprint step: connect, have the reader capture the
    finger and the card match it; the holder is then verified. Fails the test
    when the card does not match.
*/
void verifyHolder(kvcard::CardManager& manager);
} // namespace testsupport
