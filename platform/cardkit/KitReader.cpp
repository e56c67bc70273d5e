/*
 * Ties a reader handle to one backend reader id and passes its calls through to the backend.
 * Attachment is judged from a fresh listing of readers. The current card is looked up by its
 * insertion number: each insertion gets one KitCard, and the same handle comes back for as long as
 * that insertion lasts.
 */
#include "platform/cardkit/KitReader.h"

#include "platform/cardkit/KitCard.h"
#include "platform/cardkit/KitManager.h"
#include "platform/cardkit/KitRegistry.h"
#include "platform/cardkit/da3zaro.h"

namespace kvcardkit
{
KitReader::KitReader(KitManager& owner, const ReaderDescription& readerDescription)
    : manager(owner), description(readerDescription)
{
    // Put in the registry's live set so that handles passed in can be checked; the destructor
    // takes it out.
    KitRegistry::instance().readers.insert(this);
}

KitReader::~KitReader()
{
    cards.clear();
    KitRegistry::instance().readers.erase(this);
}

ReaderBackend& KitReader::backend()
{
    return manager.backend();
}

int32_t KitReader::checkAttached()
{
    std::vector<ReaderDescription> list;
    const int32_t status = backend().listReaders(list);
    if (status != DA3ZARO_OK)
        return status;
    for (const ReaderDescription& listed : list)
        if (listed.id == description.id)
            return DA3ZARO_OK;
    // The listing worked but no longer holds this id, so the reader is gone.
    return DA3ZARO_E_TRANSPORT;
}

int32_t KitReader::currentCard(KitCard*& card)
{
    uint64_t insertion = 0;
    int32_t model = 0;
    const int32_t status = backend().cardInsertion(description.id, insertion, model);
    if (status != DA3ZARO_OK)
        return status;
    // Set only after the query succeeds, so a failed query leaves the out-parameter as it was.
    card = nullptr;
    if (insertion == 0)
        return DA3ZARO_OK;
    for (const auto& known : cards)
        if (known->insertion() == insertion)
        {
            card = known.get();
            return DA3ZARO_OK;
        }
    // A new insertion number gives a new handle, even when the same card is put back. Older
    // handles stay in cards, so their pointers remain valid.
    cards.push_back(std::make_unique<KitCard>(*this, insertion, model));
    card = cards.back().get();
    return DA3ZARO_OK;
}

int32_t KitReader::startCapture()
{
    return backend().startCapture(description.id);
}

int32_t KitReader::isCapturing(int32_t& capturing)
{
    bool running = false;
    const int32_t status = backend().isCapturing(description.id, running);
    if (status == DA3ZARO_OK)
        capturing = running ? 1 : 0;
    return status;
}

int32_t KitReader::abortCapture()
{
    return backend().abortCapture(description.id);
}
} // namespace kvcardkit
