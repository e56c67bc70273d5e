#include "platform/cardkit/KitRegistry.h"

#include "platform/cardkit/EmulatedReaders.h"
#include "platform/cardkit/KitManager.h"

namespace kvcardkit
{
KitRegistry& KitRegistry::instance()
{
    // Never destroyed: a detached event thread may still take the lock while the process ends.
    static KitRegistry* registry = new KitRegistry();
    return *registry;
}

ReaderBackend& KitRegistry::backend()
{
    return EmulatedReaders::instance();
}
} // namespace kvcardkit
