#pragma once

// A proper emulated reader holding a valid card with one enrolled finger, and
// a card manager that has probed it, as the card gate leaves them before it
// opens the fingerprint window.

#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/CardManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fingertest
{

inline const std::string enrolledTemplate = "enrolled-finger-template-0123456789";

inline kvcardkit::CardImage validCardImage(int tries, kvcardkit::ReaderBehaviour script)
{
    kvcardkit::CardImage image;
    image.putFile({ 0x01D3 }, 0xFF01, "national identity record");
    image.ensureDirectory({ 0x00BA });
    image.putFile({ 0x00BE }, 0x00C0, std::string(64, 'R'), "registration file of an active account");
    image.fingerTemplates = { enrolledTemplate };
    image.tryLimit = 3;
    image.tryCounter = tries;
    image.reader = script;
    return image;
}

inline kvcardkit::ReaderBehaviour presenting(kvcardkit::PresentedFinger finger, int afterPolls = 0)
{
    kvcardkit::ReaderBehaviour script;
    script.finger = finger;
    script.afterPolls = afterPolls;
    return script;
}

class EmulatedFingerCard
{
public:
    EmulatedFingerCard() : readers(kvcardkit::EmulatedReaders::instance())
    {
        readers.clear();
        readerId = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        manager = std::make_shared<kvcard::CardManager>();
    }

    ~EmulatedFingerCard()
    {
        manager.reset();
        readers.clear();
    }

    EmulatedFingerCard(const EmulatedFingerCard&) = delete;
    EmulatedFingerCard& operator=(const EmulatedFingerCard&) = delete;

    // Inserts the card and probes it; the manager then knows the tries left.
    void insertCard(int tries, kvcardkit::ReaderBehaviour script)
    {
        readers.insertCard(readerId, validCardImage(tries, script));
        ASSERT_EQ(manager->probe(), kvcard::cardValid);
    }

    void present(kvcardkit::PresentedFinger finger, int afterPolls = 0)
    {
        readers.setFingerScript(readerId, presenting(finger, afterPolls));
    }

    bool readerIsCapturing() const
    {
        std::int32_t capturing = 0;
        EXPECT_EQ(da3ZaroReader_IsCapturing(manager->reader, &capturing), DA3ZARO_OK);
        return capturing != 0;
    }

    // Read from the card itself, outside any kit call.
    bool cardHolderVerified() const { return readers.card(readerId)->isVerified(); }
    int cardTryCounter() const { return readers.card(readerId)->tryCounter(); }

    kvcardkit::EmulatedReaders& readers;
    std::uint64_t readerId = 0;
    std::shared_ptr<kvcard::CardManager> manager;
};

} // namespace fingertest
