/*
 * A manager answers reader and card counts by asking the backend afresh each time, and creates
 * KitReader objects on demand, cached by backend id. Setting a removal callback starts one watcher
 * thread that polls every 100 ms under KitRegistry's mutex, comparing snapshots of readers and
 * insertions to report cards and readers that went away. stopWatching hands the thread back to the
 * caller, who must join it.
 */
#include "platform/cardkit/KitManager.h"

#include "platform/cardkit/KitReader.h"
#include "platform/cardkit/KitRegistry.h"

#include <chrono>

namespace kvcardkit
{
namespace
{
constexpr std::chrono::milliseconds watchInterval(100);
}

KitManager::KitManager(ReaderBackend& backendToUse) : readerBackend(backendToUse) {}

KitManager::~KitManager() = default;

int32_t KitManager::readerCount(int32_t& count)
{
    std::vector<ReaderDescription> list;
    const int32_t status = readerBackend.listReaders(list);
    if (status != DA3ZARO_OK)
        return status;
    count = static_cast<int32_t>(list.size());
    return DA3ZARO_OK;
}

int32_t KitManager::cardCount(int32_t& count)
{
    std::vector<ReaderDescription> list;
    int32_t status = readerBackend.listReaders(list);
    if (status != DA3ZARO_OK)
        return status;
    int32_t cards = 0;
    for (const ReaderDescription& description : list)
    {
        uint64_t insertion = 0;
        int32_t model = 0;
        status = readerBackend.cardInsertion(description.id, insertion, model);
        // Readers whose query fails or whose insertion is 0 are not counted.
        if (status == DA3ZARO_OK && insertion != 0)
            ++cards;
    }
    count = cards;
    return DA3ZARO_OK;
}

int32_t KitManager::reader(int32_t index, KitReader*& found)
{
    std::vector<ReaderDescription> list;
    const int32_t status = readerBackend.listReaders(list);
    if (status != DA3ZARO_OK)
        return status;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return DA3ZARO_E_GENERAL;
    const ReaderDescription& description = list[static_cast<std::size_t>(index)];
    // A reader already seen returns the same KitReader; cached readers are never dropped here.
    for (const auto& known : readers)
        if (known->backendId() == description.id)
        {
            found = known.get();
            return DA3ZARO_OK;
        }
    readers.push_back(std::make_unique<KitReader>(*this, description));
    found = readers.back().get();
    return DA3ZARO_OK;
}

void KitManager::setCardRemovedEvent(da3ZaroCardRemovedEvent callback, void* userData)
{
    cardRemoved = callback;
    cardRemovedData = userData;
    // Passing null only clears the callback; a running watcher keeps polling.
    if (callback != nullptr)
        startWatching();
}

void KitManager::setReaderRemovedEvent(da3ZaroReaderRemovedEvent callback, void* userData)
{
    readerRemoved = callback;
    readerRemovedData = userData;
    if (callback != nullptr)
        startWatching();
}

void KitManager::startWatching()
{
    // Only one watcher per manager; later calls keep the existing one.
    if (watchState)
        return;
    knownReaders.clear();
    knownInsertions.clear();
    lookForChanges(); // the starting point: nothing counts as removed yet
    // Held by the thread through a shared_ptr, so stop stays readable however long the manager
    // lives.
    watchState = std::make_shared<WatchState>();
    watcher = std::thread(&KitManager::watch, this, watchState);
}

std::thread KitManager::stopWatching()
{
    if (watchState)
    {
        watchState->stop = true;
        watchState->wake.notify_all();
    }
    // The watcher relies on stop being set under the registry lock, and it needs that lock to
    // leave its wait, so the returned thread must be joined only after the lock is released.
    return std::move(watcher);
}

std::vector<KitManager::Event> KitManager::lookForChanges()
{
    std::vector<Event> events;
    std::vector<ReaderDescription> list;
    // A failed listing reports nothing and keeps the old snapshot for the next poll.
    if (readerBackend.listReaders(list) != DA3ZARO_OK)
        return events;
    std::map<uint64_t, std::string> nowReaders;
    std::map<uint64_t, uint64_t> nowInsertions;
    for (const ReaderDescription& description : list)
    {
        nowReaders[description.id] = description.name;
        uint64_t insertion = 0;
        int32_t model = 0;
        if (readerBackend.cardInsertion(description.id, insertion, model) == DA3ZARO_OK && insertion != 0)
            nowInsertions[description.id] = insertion;
    }
    // A changed insertion counts as a removal, so a card swapped within one poll is still
    // reported; a removed reader that held a card yields the card event first, then the reader
    // event.
    for (const auto& [id, insertion] : knownInsertions)
    {
        auto now = nowInsertions.find(id);
        if (now == nowInsertions.end() || now->second != insertion)
            events.push_back(Event { true, knownReaders[id] });
    }
    for (const auto& [id, name] : knownReaders)
        if (nowReaders.count(id) == 0)
            events.push_back(Event { false, name });
    knownReaders.swap(nowReaders);
    knownInsertions.swap(nowInsertions);
    return events;
}

void KitManager::watch(KitManager* manager, std::shared_ptr<WatchState> state)
{
    // The registry lock is held for the whole loop except while a callback runs.
    std::unique_lock<std::mutex> lock(KitRegistry::instance().mutex);
    while (!state->stop)
    {
        state->wake.wait_for(lock, watchInterval, [&state] { return state->stop; });
        if (state->stop)
            break;
        // The manager lives as long as stop is not set, and stop is only set under the lock.
        const std::vector<Event> events = manager->lookForChanges();
        for (const Event& event : events)
        {
            // Copied before unlocking, so callbacks run without the lock and may call back into
            // the kit.
            const auto cardCallback = manager->cardRemoved;
            void* const cardData = manager->cardRemovedData;
            const auto readerCallback = manager->readerRemoved;
            void* const readerData = manager->readerRemovedData;
            lock.unlock();
            if (event.cardRemoved && cardCallback != nullptr)
                cardCallback(event.readerName.c_str(), cardData);
            else if (!event.cardRemoved && readerCallback != nullptr)
                readerCallback(event.readerName.c_str(), readerData);
            lock.lock();
            // After relocking, a stop request drops the events not yet delivered.
            if (state->stop)
                break;
        }
    }
}
} // namespace kvcardkit
