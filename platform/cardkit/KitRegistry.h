#pragma once

#include "platform/cardkit/KitObjects.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kvcardkit
{
class KitManager;
class KitReader;
class KitCard;
class ReaderBackend;

/**
    The kit's process-wide state: one lock that every operation holds while
    it runs, the managers with the command objects they own, and the sets of
    live handles against which every handle a caller passes is checked, so a
    stale or foreign handle answers DA3ZARO_E_BAD_HANDLE instead of being used.
*/
class KitRegistry
{
public:
    static KitRegistry& instance();

    std::mutex mutex;
    std::map<KitManager*, std::unique_ptr<KitManager>> managers;
    std::set<KitReader*> readers;
    std::set<KitCard*> cards;
    std::set<KitResponse*> responses;
    std::map<KitCommand*, std::unique_ptr<KitCommand>> commands;

    /** Where the readers come from. */
    ReaderBackend& backend();

private:
    KitRegistry() = default;
};
} // namespace kvcardkit
