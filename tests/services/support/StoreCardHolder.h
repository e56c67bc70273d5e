#pragma once

#include "platform/cardkit/CardImage.h"
#include "security/card/AuthenticationService.h"
#include "security/card/CardManager.h"
#include "tests/support/EmulatedCardReader.h"

#include <memory>

namespace storetests
{
/**
    A card holder as the program sees one: a proper emulated reader with a
    card in it, the real card manager over the card-reader kit and the real
    authentication service over that manager. The services under test read
    the current user from the card now in the reader.

    Made and used on the test's thread, which the authentication service
    then takes for the message thread. One at a time in a process.
*/
class StoreCardHolder
{
public:
    StoreCardHolder();
    ~StoreCardHolder();

    StoreCardHolder(const StoreCardHolder&) = delete;
    StoreCardHolder& operator=(const StoreCardHolder&) = delete;

    /** Puts the card in the reader (replacing any) and reads it as the card gate does. */
    void insert(const kvcardkit::CardImage& image);

    /** The card gate's fingerprint step: the card matches the finger, so it signs and deciphers. */
    void verifyHolder();

    std::shared_ptr<kvservice::AuthenticationService> authentication() const { return authenticationService; }
    std::shared_ptr<kvcard::CardManager> cardManager() const { return manager; }

private:
    // Declared first, so that the reader goes after the services that use it.
    testsupport::EmulatedCardReader cardReader;
    std::shared_ptr<kvcard::CardManager> manager;
    std::shared_ptr<kvservice::AuthenticationService> authenticationService;
};
} // namespace storetests
