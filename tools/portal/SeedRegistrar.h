#pragma once

#include "tools/portal/World.h"

#include <string>

namespace kvportal
{
/** How a seed document gets registered: the sender's steps up to the transmission. */
class SeedRegistrar
{
public:
    virtual ~SeedRegistrar() = default;

    /**
        Creates, signs (when asked), seals and transmits the document as its
        sender, and returns the sender's registered file: the sealed
        document with the portal's journal and notice. Throws on failure.
    */
    virtual std::string registerDocument(const SeedDocument& document, const std::string& preSubmissionUid) = 0;
};

/**
    The sender's steps made with the document model (HolderDocuments) and
    sent over HTTP to the emulator at baseUrl: what seeding uses when the
    program's services are not at hand.
*/
class ModelSeedRegistrar : public SeedRegistrar
{
public:
    ModelSeedRegistrar(const World& world, const std::string& baseUrl, const std::string& caFile = std::string());
    std::string registerDocument(const SeedDocument& document, const std::string& preSubmissionUid) override;

private:
    const World& world;
    std::string baseUrl;
    std::string caFile;
};
} // namespace kvportal
