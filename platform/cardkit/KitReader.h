#pragma once

#include "platform/cardkit/ReaderBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvcardkit
{
class KitManager;
class KitCard;

/**
    A reader handle. It names one reader of the backend for the manager's
    life; its card handles, one per insertion, stay valid (answering
    DA3ZARO_E_NO_CARD once their card is gone) until the manager goes.
    Every member runs under the registry's lock.
*/
class KitReader
{
public:
    KitReader(KitManager& owner, const ReaderDescription& description);
    ~KitReader();

    KitReader(const KitReader&) = delete;
    KitReader& operator=(const KitReader&) = delete;

    uint64_t backendId() const { return description.id; }
    const std::string& name() const { return description.name; }
    int32_t model() const { return description.model; }
    ReaderBackend& backend();

    /** 0 while the backend still lists the reader, DA3ZARO_E_TRANSPORT after. */
    int32_t checkAttached();
    /** The handle of the card inserted now, or null for an empty slot. */
    int32_t currentCard(KitCard*& card);

    int32_t startCapture();
    int32_t isCapturing(int32_t& capturing);
    int32_t abortCapture();

private:
    KitManager& manager;
    ReaderDescription description;
    std::vector<std::unique_ptr<KitCard>> cards;
};
} // namespace kvcardkit
