// The kit's C operations: each takes the kit's lock, checks its handles
// against the live ones and hands the work to the object behind the handle.

#include "platform/cardkit/da3zaro.h"

#include "platform/cardkit/KitCard.h"
#include "platform/cardkit/KitManager.h"
#include "platform/cardkit/KitReader.h"
#include "platform/cardkit/KitRegistry.h"

#include <cstring>
#include <mutex>
#include <thread>

using kvcardkit::KitCard;
using kvcardkit::KitCommand;
using kvcardkit::KitManager;
using kvcardkit::KitReader;
using kvcardkit::KitRegistry;
using kvcardkit::KitResponse;

namespace
{
using Lock = std::lock_guard<std::mutex>;

// The one registry each C operation here goes through: its mutex guards the live maps of managers,
// readers, cards, commands and responses, and the objects in them.
KitRegistry& registry()
{
    return KitRegistry::instance();
}

// The object behind a caller's handle when it is among the live ones, else null.
template <typename Handle, typename Live> typename Live::key_type findLive(Handle handle, const Live& live)
{
    // A handle is only an object's address: it is looked up among the map's keys rather than
    // dereferenced, so a stale or foreign handle yields null instead of reaching freed memory.
    const auto object = reinterpret_cast<typename Live::key_type>(handle);
    return live.count(object) != 0 ? object : nullptr;
}

// Runs work on the live object behind handle, or answers for a bad handle.
template <typename Handle, typename Live, typename Work> int32_t onLive(Handle handle, const Live& live, Work work)
{
    // The lock is held for the whole of work, so no other operation that takes it can dispose of
    // or change the object while work runs.
    Lock lock(registry().mutex);
    const auto object = findLive(handle, live);
    // A bad handle never reaches work, so the caller's out pointers stay untouched.
    return object == nullptr ? DA3ZARO_E_BAD_HANDLE : work(*object);
}

// The four helpers differ only in the live map the handle is checked against.
template <typename Work> int32_t onCard(da3ZaroCard handle, Work work)
{
    return onLive(handle, registry().cards, work);
}

template <typename Work> int32_t onReader(da3ZaroReader handle, Work work)
{
    return onLive(handle, registry().readers, work);
}

template <typename Work> int32_t onManager(da3ZaroManager handle, Work work)
{
    return onLive(handle, registry().managers, work);
}

template <typename Work> int32_t onResponse(da3ZaroRAPDU handle, Work work)
{
    return onLive(handle, registry().responses, work);
}
} // namespace

extern "C"
{
    int32_t da3ZaroManager_Initialize(da3ZaroManager* manager)
    {
        // A null out pointer fails before the backend starts; a failing start returns its own
        // status and makes no manager.
        if (manager == nullptr)
            return DA3ZARO_E_GENERAL;
        // The backend starts under the lock, so two managers initialising at once start it one
        // after the other.
        Lock lock(registry().mutex);
        kvcardkit::ReaderBackend& backend = registry().backend();
        const int32_t status = backend.start();
        if (status != DA3ZARO_OK)
            return status;
        // The registry owns the manager; the raw pointer handed back is both the caller's handle
        // and the map key.
        auto created = std::make_unique<KitManager>(backend);
        KitManager* handle = created.get();
        registry().managers.emplace(handle, std::move(created));
        *manager = reinterpret_cast<da3ZaroManager>(handle);
        return DA3ZARO_OK;
    }

    int32_t da3ZaroManager_Dispose(da3ZaroManager manager)
    {
        // Disposal runs in three steps. Under the lock the manager leaves the live map, so its
        // handle at once answers DA3ZARO_E_BAD_HANDLE, and its watcher thread is taken from it;
        // the join then waits with the lock released, so a watcher that needs the lock can finish;
        // last, the manager is destroyed under the lock again.
        std::unique_ptr<KitManager> owned;
        std::thread watcher;
        {
            Lock lock(registry().mutex);
            KitManager* found = findLive(manager, registry().managers);
            if (found == nullptr)
                return DA3ZARO_E_BAD_HANDLE;
            auto entry = registry().managers.find(found);
            owned = std::move(entry->second);
            registry().managers.erase(entry);
            watcher = owned->stopWatching();
        }
        if (watcher.joinable())
        {
            // A removal callback may dispose its own manager: its thread cannot join itself.
            if (watcher.get_id() == std::this_thread::get_id())
                watcher.detach();
            else
                watcher.join();
        }
        // The manager is destroyed only after its watcher was joined or detached, and under the
        // lock like the other changes to kit objects.
        Lock lock(registry().mutex);
        owned.reset();
        return DA3ZARO_OK;
    }

    int32_t da3ZaroManager_GetReaderCount(da3ZaroManager manager, int32_t* count)
    {
        // Null out pointers are refused before the handle is checked, so a bad handle with a null
        // count returns DA3ZARO_E_GENERAL, not DA3ZARO_E_BAD_HANDLE.
        if (count == nullptr)
            return DA3ZARO_E_GENERAL;
        return onManager(manager, [count](KitManager& found) { return found.readerCount(*count); });
    }

    int32_t da3ZaroManager_GetCardCount(da3ZaroManager manager, int32_t* count)
    {
        if (count == nullptr)
            return DA3ZARO_E_GENERAL;
        return onManager(manager, [count](KitManager& found) { return found.cardCount(*count); });
    }

    int32_t da3ZaroManager_GetReader(da3ZaroManager manager, int32_t index, da3ZaroReader* reader)
    {
        if (reader == nullptr)
            return DA3ZARO_E_GENERAL;
        return onManager(manager,
                         [index, reader](KitManager& found)
                         {
                             KitReader* result = nullptr;
                             const int32_t status = found.reader(index, result);
                             // *reader is written only on success; on failure it keeps whatever
                             // the caller put there.
                             if (status == DA3ZARO_OK)
                                 *reader = reinterpret_cast<da3ZaroReader>(result);
                             return status;
                         });
    }

    int32_t da3ZaroManager_SetCardRemovedEvent(da3ZaroManager manager, da3ZaroCardRemovedEvent callback, void* userData)
    {
        return onManager(manager,
                         [callback, userData](KitManager& found)
                         {
                             // Setting the callback cannot fail for a live manager: the call
                             // returns DA3ZARO_OK whatever callback and userData are, null
                             // included.
                             found.setCardRemovedEvent(callback, userData);
                             return DA3ZARO_OK;
                         });
    }

    int32_t da3ZaroManager_SetReaderRemovedEvent(da3ZaroManager manager, da3ZaroReaderRemovedEvent callback,
                                                 void* userData)
    {
        return onManager(manager,
                         [callback, userData](KitManager& found)
                         {
                             found.setReaderRemovedEvent(callback, userData);
                             return DA3ZARO_OK;
                         });
    }

    int32_t da3ZaroReader_GetDeviceName(da3ZaroReader reader, char* name, uint32_t size)
    {
        if (name == nullptr)
            return DA3ZARO_E_GENERAL;
        return onReader(reader,
                        [name, size](KitReader& found)
                        {
                            const std::string& text = found.name();
                            // The name is copied with its terminator: a 10-character name needs
                            // size 11 or more, and a smaller buffer gets
                            // DA3ZARO_E_BUFFER_TOO_SMALL with nothing written.
                            if (text.size() + 1 > size)
                                return static_cast<int32_t>(DA3ZARO_E_BUFFER_TOO_SMALL);
                            std::memcpy(name, text.c_str(), text.size() + 1);
                            return static_cast<int32_t>(DA3ZARO_OK);
                        });
    }

    int32_t da3ZaroReader_GetModel(da3ZaroReader reader, int32_t* model)
    {
        if (model == nullptr)
            return DA3ZARO_E_GENERAL;
        return onReader(reader,
                        [model](KitReader& found)
                        {
                            *model = found.model();
                            return static_cast<int32_t>(DA3ZARO_OK);
                        });
    }

    int32_t da3ZaroReader_GetCard(da3ZaroReader reader, int32_t slot, da3ZaroCard* card)
    {
        // Only slot 0 exists; any other slot fails with DA3ZARO_E_GENERAL before the reader handle
        // is checked.
        if (card == nullptr || slot != 0)
            return DA3ZARO_E_GENERAL;
        return onReader(reader,
                        [card](KitReader& found)
                        {
                            // The reader must still be attached before its current card is asked
                            // for; either failure is passed back unchanged and leaves *card as it
                            // was.
                            int32_t status = found.checkAttached();
                            if (status != DA3ZARO_OK)
                                return status;
                            KitCard* current = nullptr;
                            status = found.currentCard(current);
                            if (status == DA3ZARO_OK)
                                *card = reinterpret_cast<da3ZaroCard>(current);
                            return status;
                        });
    }

    int32_t da3ZaroReader_StartCaptureTemplate(da3ZaroReader reader)
    {
        return onReader(reader, [](KitReader& found) { return found.startCapture(); });
    }

    int32_t da3ZaroReader_IsCapturing(da3ZaroReader reader, int32_t* capturing)
    {
        if (capturing == nullptr)
            return DA3ZARO_E_GENERAL;
        // *capturing is handed straight to isCapturing, so the reader writes the flag into the
        // caller's variable.
        return onReader(reader, [capturing](KitReader& found) { return found.isCapturing(*capturing); });
    }

    int32_t da3ZaroReader_Abort(da3ZaroReader reader)
    {
        return onReader(reader, [](KitReader& found) { return found.abortCapture(); });
    }

    int32_t da3Zaro_GetModel(da3ZaroCard card, int32_t* model)
    {
        if (model == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card, [model](KitCard& found) { return found.model(*model); });
    }

    int32_t da3Zaro_Connect(da3ZaroCard card, int32_t shareMode, int32_t protocols)
    {
        // shareMode and protocols are passed on unchecked here; the card object decides which
        // values it accepts.
        return onCard(card, [=](KitCard& found) { return found.connect(shareMode, protocols); });
    }

    int32_t da3Zaro_Disconnect(da3ZaroCard card, int32_t disposition)
    {
        return onCard(card, [=](KitCard& found) { return found.disconnect(disposition); });
    }

    int32_t da3Zaro_SelectFile(da3ZaroCard card, uint16_t fileId, uint32_t* size)
    {
        return onCard(card,
                      [=](KitCard& found)
                      {
                          uint32_t reported = 0;
                          // size may be null for a caller that only wants the selection; it is
                          // written only when the select succeeds.
                          const int32_t status = found.selectFile(fileId, reported);
                          if (status == DA3ZARO_OK && size != nullptr)
                              *size = reported;
                          return status;
                      });
    }

    int32_t da3Zaro_ReadBinary(da3ZaroCard card, uint32_t offset, uint8_t* data, uint32_t* length,
                               da3ZaroProgressCallback progress, void* progressUserData)
    {
        if (length == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card,
                      [=](KitCard& found)
                      {
                          // The count goes to readBinary through a local, so *length changes only
                          // on success and keeps the caller's value on failure.
                          uint32_t count = *length;
                          const int32_t status = found.readBinary(offset, data, count, progress, progressUserData);
                          if (status == DA3ZARO_OK)
                              *length = count;
                          return status;
                      });
    }

    int32_t da3Zaro_CheckKey(da3ZaroCard card, int32_t keyReference)
    {
        return onCard(card, [=](KitCard& found) { return found.checkKey(keyReference); });
    }

    int32_t da3Zaro_ResetSecurityContext(da3ZaroCard card)
    {
        return onCard(card, [](KitCard& found) { return found.resetSecurityContext(); });
    }

    int32_t da3Zaro_ManageSecurityEnvironment(da3ZaroCard card, int32_t operation, int32_t algorithm,
                                              int32_t keyReference)
    {
        return onCard(card, [=](KitCard& found)
                      { return found.manageSecurityEnvironment(operation, algorithm, keyReference); });
    }

    int32_t da3Zaro_PerformSecurityOperation(da3ZaroCard card, int32_t operation, const uint8_t* data, uint32_t length)
    {
        return onCard(card, [=](KitCard& found) { return found.performSecurityOperation(operation, data, length); });
    }

    int32_t da3Zaro_GetResponseData(da3ZaroCard card, uint8_t* data, uint32_t* length)
    {
        if (length == nullptr)
            return DA3ZARO_E_GENERAL;
        // Unlike ReadBinary, *length is handed to responseData directly, so whatever it writes
        // there stays even when the call fails.
        return onCard(card, [=](KitCard& found) { return found.responseData(data, *length); });
    }

    int32_t da3Zaro_GetResponseStatus(da3ZaroCard card, uint16_t* statusWord)
    {
        if (statusWord == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card, [=](KitCard& found) { return found.responseStatus(*statusWord); });
    }

    int32_t da3Zaro_GetFingerCount(da3ZaroCard card, int32_t* count)
    {
        if (count == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card, [=](KitCard& found) { return found.fingerCount(*count); });
    }

    int32_t da3Zaro_VerifyFingerprintSecure(da3ZaroCard card, int32_t finger)
    {
        // finger is passed on as given; which values are valid is for the card object to decide.
        return onCard(card, [=](KitCard& found) { return found.verifyFingerprint(finger); });
    }

    int32_t da3Zaro_GetMatchedFingerPosition(da3ZaroCard card, int32_t* position)
    {
        if (position == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card, [=](KitCard& found) { return found.matchedFingerPosition(*position); });
    }

    int32_t da3ZaroCAPDU_FromBuffer(const uint8_t* buffer, uint32_t length, da3ZaroCAPDU* command)
    {
        // 4 to 261 bytes spans a short APDU: from a 4-byte header alone up to header, P3, 255 data
        // bytes and Le, 4 + 1 + 255 + 1 = 261.
        if (buffer == nullptr || command == nullptr || length < 4 || length > 261)
            return DA3ZARO_E_GENERAL;
        // The bytes are copied before the lock is taken; the registry owns the command until
        // da3ZaroCAPDU_Dispose, and transmitting does not consume it, so one command may be sent
        // many times.
        auto created = std::make_unique<KitCommand>();
        created->bytes.assign(reinterpret_cast<const char*>(buffer), length);
        Lock lock(registry().mutex);
        KitCommand* handle = created.get();
        registry().commands.emplace(handle, std::move(created));
        *command = reinterpret_cast<da3ZaroCAPDU>(handle);
        return DA3ZARO_OK;
    }

    int32_t da3ZaroCAPDU_Dispose(da3ZaroCAPDU command)
    {
        Lock lock(registry().mutex);
        KitCommand* found = findLive(command, registry().commands);
        if (found == nullptr)
            return DA3ZARO_E_BAD_HANDLE;
        // Erasing the entry destroys the command and makes its handle unknown, so later use
        // returns DA3ZARO_E_BAD_HANDLE.
        registry().commands.erase(found);
        return DA3ZARO_OK;
    }

    int32_t da3Zaro_TransmitAPDU(da3ZaroCard card, da3ZaroCAPDU command, da3ZaroRAPDU* response)
    {
        if (response == nullptr)
            return DA3ZARO_E_GENERAL;
        return onCard(card,
                      [=](KitCard& found)
                      {
                          // The command handle is checked inside the card's locked call, so both
                          // lookups see the same registry state; a bad command handle reports
                          // DA3ZARO_E_BAD_HANDLE just as a bad card handle does.
                          KitCommand* toSend = findLive(command, registry().commands);
                          if (toSend == nullptr)
                              return static_cast<int32_t>(DA3ZARO_E_BAD_HANDLE);
                          KitResponse* answer = nullptr;
                          // The card makes the response; its address becomes the handle that the
                          // da3ZaroRAPDU calls look up among the live responses.
                          const int32_t status = found.transmit(toSend->bytes, answer);
                          if (status == DA3ZARO_OK)
                              *response = reinterpret_cast<da3ZaroRAPDU>(answer);
                          return status;
                      });
    }

    int32_t da3ZaroRAPDU_GetSW1(da3ZaroRAPDU response, uint8_t* sw1)
    {
        if (sw1 == nullptr)
            return DA3ZARO_E_GENERAL;
        return onResponse(response,
                          [sw1](KitResponse& found)
                          {
                              *sw1 = found.sw1;
                              return static_cast<int32_t>(DA3ZARO_OK);
                          });
    }

    int32_t da3ZaroRAPDU_GetSW2(da3ZaroRAPDU response, uint8_t* sw2)
    {
        if (sw2 == nullptr)
            return DA3ZARO_E_GENERAL;
        return onResponse(response,
                          [sw2](KitResponse& found)
                          {
                              *sw2 = found.sw2;
                              return static_cast<int32_t>(DA3ZARO_OK);
                          });
    }

    int32_t da3ZaroRAPDU_GetData(da3ZaroRAPDU response, const uint8_t** data, uint32_t* length)
    {
        if (data == nullptr || length == nullptr)
            return DA3ZARO_E_GENERAL;
        return onResponse(response,
                          [data, length](KitResponse& found)
                          {
                              *data = reinterpret_cast<const uint8_t*>(found.data.data());
                              *length = static_cast<uint32_t>(found.data.size());
                              return static_cast<int32_t>(DA3ZARO_OK);
                          });
    }
}
