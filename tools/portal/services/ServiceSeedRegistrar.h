#pragma once

#include "tools/portal/SeedRegistrar.h"

#include <memory>

namespace kvcomm
{
class CommsManager;
}

namespace kvportal
{
/**
    The sender's steps made by the program's own services over a software
    holder: the signer support service creates, signs and seals, the
    explorer support service adds the addressees and transmits through the
    comms manager (aimed at the emulator).
*/
class ServiceSeedRegistrar : public SeedRegistrar
{
public:
    ServiceSeedRegistrar(const World& world, std::shared_ptr<kvcomm::CommsManager> commsManager);
    std::string registerDocument(const SeedDocument& document, const std::string& preSubmissionUid) override;

private:
    const World& world;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
};
} // namespace kvportal
