#pragma once

#include "platform/cardkit/ReaderBackend.h"
#include "platform/cardkit/da3zaro.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kvcardkit
{
class KitReader;

/**
    A manager handle: the readers it has handed out and the removal events.
    Every member runs under the registry's lock. The events are watched by a
    thread of the manager's own, started when the first event is registered;
    it calls back without the lock held, so a callback may use the kit, and
    even dispose the manager.
*/
class KitManager
{
public:
    explicit KitManager(ReaderBackend& readerBackend);
    ~KitManager();

    KitManager(const KitManager&) = delete;
    KitManager& operator=(const KitManager&) = delete;

    ReaderBackend& backend() { return readerBackend; }

    int32_t readerCount(int32_t& count);
    int32_t cardCount(int32_t& count);
    int32_t reader(int32_t index, KitReader*& reader);

    void setCardRemovedEvent(da3ZaroCardRemovedEvent callback, void* userData);
    void setReaderRemovedEvent(da3ZaroReaderRemovedEvent callback, void* userData);

    /** Asks the event thread to stop and hands it over, to be joined (or,
        from the thread itself, detached) once the lock is released. */
    std::thread stopWatching();

private:
    struct WatchState
    {
        bool stop = false;
        std::condition_variable wake;
    };

    struct Event
    {
        bool cardRemoved = false;
        std::string readerName;
    };

    void startWatching();
    static void watch(KitManager* manager, std::shared_ptr<WatchState> state);
    /** What changed since the last look; updates the snapshot. */
    std::vector<Event> lookForChanges();

    ReaderBackend& readerBackend;
    std::vector<std::unique_ptr<KitReader>> readers;

    da3ZaroCardRemovedEvent cardRemoved = nullptr;
    void* cardRemovedData = nullptr;
    da3ZaroReaderRemovedEvent readerRemoved = nullptr;
    void* readerRemovedData = nullptr;

    std::shared_ptr<WatchState> watchState;
    std::thread watcher;
    std::map<uint64_t, std::string> knownReaders;
    std::map<uint64_t, uint64_t> knownInsertions;
};
} // namespace kvcardkit
