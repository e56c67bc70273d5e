/*
 * Builds the cards and emulated readers that the card-manager tests use. sampleHolder and the
 * shared group feed the image maker through makeCard. The fixture clears the process-wide emulated
 * readers and the image environment variable around every test. probed puts an image into a new
 * proper reader and makes a manager whose probe must find the card valid, while readyManager
 * probes whatever reader is present, reads the records and verifies the holder.
 */
#include "CardTestBed.h"

#include <algorithm>
#include <cstdlib>

namespace cardtests
{
kvcardkit::HolderDetails sampleHolder()
{
    kvcardkit::HolderDetails holder;
    holder.civility = "Mme";
    holder.firstName = "H\xC3\xA9l\xC3\xA8ne";
    holder.surname = "Dupr\xC3\xA9";
    holder.userId = "12.3.4.5.6";
    holder.prefix = "FEA0:0000";
    // Tests expect these numbers back as the text "250" and "291".
    holder.countryCode = 250;
    holder.cp = 291;
    holder.created = "20240229";
    return holder;
}

const kvcardkit::GroupIdentity& sampleGroup()
{
    return testsupport::testGroup();
}

kvcardkit::MadeCard makeCard(const kvcardkit::HolderDetails& holder, const kvcardkit::CardOptions& options)
{
    return kvcardkit::CardImageMaker::make(holder, sampleGroup(), options);
}

void removeFile(kvcardkit::CardImage& image, const std::vector<std::uint16_t>& directory, std::uint16_t fileId)
{
    kvcardkit::CardFile* parent = image.find(directory);
    // ASSERT_NE returns from this function when the directory is absent, so nothing is removed.
    ASSERT_NE(parent, nullptr);
    auto& children = parent->children;
    // Every child with the id is removed; an absent id leaves the image unchanged.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [fileId](const kvcardkit::CardFile& file) { return file.id == fileId; }),
                   children.end());
}

void EmulatedCardTest::SetUp()
{
    // Without this the readers could take their card from an image named in the environment.
    unsetenv(kvcardkit::EmulatedReaders::imageVariable);
    readers().clear();
}

void EmulatedCardTest::TearDown()
{
    manager.reset();
    readers().clear();
}

std::uint64_t EmulatedCardTest::insertIntoNewReader(const kvcardkit::CardImage& image)
{
    const std::uint64_t reader = addProperReader();
    readers().insertCard(reader, image);
    return reader;
}

std::string EmulatedCardTest::chosenReaderName(const kvcard::CardManager& cardManager)
{
    std::vector<char> name(DA3ZARO_DEVICE_NAME_AREA, '\0');
    if (da3ZaroReader_GetDeviceName(cardManager.reader, name.data(), DA3ZARO_DEVICE_NAME_AREA) != DA3ZARO_OK)
        return std::string();
    return name.data();
}

void EmulatedCardTest::verifyHolder(kvcard::CardManager& cardManager)
{
    testsupport::verifyHolder(cardManager);
}

std::shared_ptr<kvcard::CardManager> EmulatedCardTest::readyManager()
{
    auto ready = std::make_shared<kvcard::CardManager>();
    // EXPECT rather than ASSERT: the manager is still built and returned after a failed step.
    EXPECT_EQ(ready->probe(), kvcard::cardValid);
    EXPECT_EQ(ready->readRegisteredInfo(), kvcard::readSuccess);
    verifyHolder(*ready);
    return ready;
}

kvcard::CardManager& EmulatedCardTest::probed(const kvcardkit::CardImage& image)
{
    insertIntoNewReader(image);
    // Replaces any earlier manager, so only the newest one is kept.
    manager = std::make_shared<kvcard::CardManager>();
    EXPECT_EQ(manager->probe(), kvcard::cardValid);
    return *manager;
}

void EmulatedCardTest::startAfresh()
{
    readers().clear();
    manager.reset();
}
} // namespace cardtests
