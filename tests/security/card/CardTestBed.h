#pragma once

#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/CardManager.h"
#include "tests/support/EmulatedCardReader.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cardtests
{
using testsupport::properReaderName;

/** The directory (below the master file) that holds the holder's records on a test card. */
inline const std::vector<std::uint16_t> recordsDirectory = { 0x00BE };

/** The holder every test card is made for unless a test says otherwise. */
kvcardkit::HolderDetails sampleHolder();

/** The authentication group shared by the test cards (made once: key generation is slow). */
const kvcardkit::GroupIdentity& sampleGroup();

/** A complete card from the image maker. */
kvcardkit::MadeCard makeCard(const kvcardkit::HolderDetails& holder = sampleHolder(),
                             const kvcardkit::CardOptions& options = kvcardkit::CardOptions());

/** Drops the EF at path (below the master file) from an image. */
void removeFile(kvcardkit::CardImage& image, const std::vector<std::uint16_t>& directory, std::uint16_t fileId);

/**
    Every test of the card manager starts from no reader at all and a
    process without TARNIL_CARD_IMAGE, and leaves the readers empty.
*/
class EmulatedCardTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static kvcardkit::EmulatedReaders& readers() { return kvcardkit::EmulatedReaders::instance(); }
    static std::uint64_t addProperReader() { return readers().addReader(properReaderName, 1); }
    /** A proper reader holding the image's card. */
    static std::uint64_t insertIntoNewReader(const kvcardkit::CardImage& image);

    /** The name of the reader that the manager's probe chose. */
    static std::string chosenReaderName(const kvcard::CardManager& manager);

    /**
        What the fingerprint window does after a valid probe: connects, has the
        reader capture and the card match the finger, and marks the holder
        verified. Fails the test when the card does not match.
    */
    static void verifyHolder(kvcard::CardManager& manager);

    /** A manager that found the card valid and read its records, with the holder verified. */
    std::shared_ptr<kvcard::CardManager> readyManager();

    /** The image's card in a new proper reader, and manager made for it; its probe must find the card valid. */
    kvcard::CardManager& probed(const kvcardkit::CardImage& image);

    /** Starts a case of a table afresh: no readers, then no manager. */
    void startAfresh();

    std::shared_ptr<kvcard::CardManager> manager;
};
} // namespace cardtests
