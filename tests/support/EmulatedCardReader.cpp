#include "tests/support/EmulatedCardReader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport
{
const kvcardkit::GroupIdentity& testGroup()
{
    static const kvcardkit::GroupIdentity group = kvcardkit::GroupIdentity::make();
    return group;
}

EmulatedCardReader::EmulatedCardReader()
{
    unsetenv(kvcardkit::EmulatedReaders::imageVariable);
    readers().clear();
    reader = readers().addReader(properReaderName, 1);
}

EmulatedCardReader::~EmulatedCardReader()
{
    readers().clear();
}

void EmulatedCardReader::insert(const kvcardkit::CardImage& image)
{
    readers().insertCard(reader, image);
    readers().setFingerScript(reader, kvcardkit::ReaderBehaviour());
}

void EmulatedCardReader::removeCard()
{
    readers().removeCard(reader);
}

void readCard(kvcard::CardManager& manager)
{
    manager.reinitialize();
    ASSERT_EQ(manager.probe(), kvcard::cardValid);
    ASSERT_EQ(manager.readRegisteredInfo(), kvcard::readSuccess);
}

void verifyHolder(kvcard::CardManager& manager)
{
    const auto lock = manager.lockCard();
    ASSERT_EQ(da3Zaro_Connect(manager.card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(manager.reader), DA3ZARO_OK);
    std::int32_t capturing = 1;
    for (int poll = 0; poll < 1000 && capturing != 0; ++poll)
        ASSERT_EQ(da3ZaroReader_IsCapturing(manager.reader, &capturing), DA3ZARO_OK);
    ASSERT_EQ(capturing, 0);
    ASSERT_EQ(da3Zaro_VerifyFingerprintSecure(manager.card, 0), DA3ZARO_OK);
    manager.identificationState = kvcard::holderVerified;
}
} // namespace testsupport
