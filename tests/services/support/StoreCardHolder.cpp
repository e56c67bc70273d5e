#include "support/StoreCardHolder.h"

namespace storetests
{
StoreCardHolder::StoreCardHolder()
    : manager(std::make_shared<kvcard::CardManager>()),
      authenticationService(std::make_shared<kvservice::AuthenticationService>(manager))
{
}

StoreCardHolder::~StoreCardHolder()
{
    authenticationService.reset();
    manager.reset();
}

void StoreCardHolder::insert(const kvcardkit::CardImage& image)
{
    cardReader.insert(image);
    testsupport::readCard(*manager);
}

void StoreCardHolder::verifyHolder()
{
    testsupport::verifyHolder(*manager);
}
} // namespace storetests
