#include "support/StoreCardHolder.h"

#include "platform/cardkit/EmulatedReaders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace storetests
{
namespace
{
kvcardkit::EmulatedReaders& readers()
{
    return kvcardkit::EmulatedReaders::instance();
}
} // namespace

StoreCardHolder::StoreCardHolder()
{
    unsetenv(kvcardkit::EmulatedReaders::imageVariable);
    readers().clear();
    reader = readers().addReader(kvcardkit::EmulatedReaders::imageReaderName, 1);
    manager = std::make_shared<kvcard::CardManager>();
    authenticationService = std::make_shared<kvservice::AuthenticationService>(manager);
}

StoreCardHolder::~StoreCardHolder()
{
    authenticationService.reset();
    manager.reset();
    readers().clear();
}

void StoreCardHolder::insert(const kvcardkit::CardImage& image)
{
    readers().insertCard(reader, image);
    // The finger comes at once, whatever the image's own script says.
    readers().setFingerScript(reader, kvcardkit::ReaderBehaviour());
    manager->reinitialize();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    ASSERT_EQ(manager->readRegisteredInfo(), kvcard::readSuccess);
}

void StoreCardHolder::verifyHolder()
{
    const auto lock = manager->lockCard();
    ASSERT_EQ(da3Zaro_Connect(manager->card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(manager->reader), DA3ZARO_OK);
    std::int32_t capturing = 1;
    for (int poll = 0; poll < 1000 && capturing != 0; ++poll)
        ASSERT_EQ(da3ZaroReader_IsCapturing(manager->reader, &capturing), DA3ZARO_OK);
    ASSERT_EQ(capturing, 0);
    ASSERT_EQ(da3Zaro_VerifyFingerprintSecure(manager->card, 0), DA3ZARO_OK);
    manager->identificationState = kvcard::holderVerified;
}
} // namespace storetests
