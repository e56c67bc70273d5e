/*
 * Emulates card readers in process behind one shared instance: a list of readers, each with an
 * optional emulated card, a finger script and capture state, all guarded by one mutex. Readers are
 * added by calls or, for the path named by the image variable, follow a file on disk: listing
 * readers and looking up cards compare the file's identity and treat another file as another card.
 * Card calls carry the insertion number they were obtained for, so a call against a removed or
 * replaced card returns DA3ZARO_E_NO_CARD. Try counter changes are written back into the image
 * file.
 */
#include "platform/cardkit/EmulatedReaders.h"

#include "platform/cardkit/da3zaro.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace kvcardkit
{
namespace
{
// A template no card enrolls: the enrolled one with its bits inverted, or a fixed pattern.
std::string otherFinger(const CardEmulator* card)
{
    // With no card or no template this is 48 bytes of 0x5A; otherwise it is the first enrolled
    // template with every byte inverted, so it can never equal that template.
    std::string bytes(48, '\x5A');
    if (card != nullptr && !card->image().fingerTemplates.empty())
    {
        bytes = card->image().fingerTemplates.front();
        for (char& byte : bytes)
            byte = static_cast<char>(~byte);
    }
    return bytes;
}
} // namespace

EmulatedReaders& EmulatedReaders::instance()
{
    static EmulatedReaders readers;
    return readers;
}

EmulatedReaders::Reader* EmulatedReaders::findReader(uint64_t reader)
{
    return const_cast<Reader*>(std::as_const(*this).findReader(reader));
}

const EmulatedReaders::Reader* EmulatedReaders::findReader(uint64_t reader) const
{
    // The returned pointer leads into the vector, so any add or erase can invalidate it; callers
    // use it only while they hold the lock.
    for (const Reader& candidate : readers)
        if (candidate.id == reader)
            return &candidate;
    return nullptr;
}

uint64_t EmulatedReaders::addReader(const std::string& name, int32_t model, bool fingerprintSensor)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader reader;
    // Ids come from one counter shared with the image reader, so a removed reader's id is not
    // handed out again.
    reader.id = ++lastId;
    reader.name = name;
    reader.model = model;
    reader.fingerprintSensor = fingerprintSensor;
    readers.push_back(std::move(reader));
    return lastId;
}

void EmulatedReaders::removeReader(uint64_t reader)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto position = readers.begin(); position != readers.end(); ++position)
        if (position->id == reader)
        {
            readers.erase(position);
            return;
        }
}

void EmulatedReaders::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    readers.clear();
    // Clearing also forgets a start failure set with setStartResult.
    startResult = 0;
}

bool EmulatedReaders::FileIdentity::operator==(const FileIdentity& other) const
{
    // Device, inode, size and modification time together mean the same, unchanged file; save()
    // renames a new file into place, so even rewriting the same bytes gives a new identity.
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

bool EmulatedReaders::identityOf(const std::string& path, FileIdentity& identity)
{
    struct stat status
    {
    };
    // Only a regular file counts; a missing path or a directory returns false, which callers treat
    // as no card.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    return true;
}

// Written back whenever the card's try counter changes, as a real card keeps it.
// Runs under the lock, inside the command that changed the counter.
void EmulatedReaders::saveTryCounter(uint64_t readerId, const std::string& path, const CardImage& image)
{
    // The reader may be gone, or may hold a card given by insertCard with no image path; then only
    // the file's existence is checked.
    Reader* reader = findReader(readerId);
    FileIdentity now;
    if (!identityOf(path, now))
        return; // the card was taken away; do not bring the file back
    if (reader != nullptr && !reader->imagePath.empty() && !(now == reader->imageIdentity))
        return; // the file now holds another card
    try
    {
        // Only the counter is copied into a freshly loaded image, so other edits made to the file
        // since insertion are kept.
        CardImage stored = CardImage::load(path);
        stored.tryCounter = image.tryCounter;
        stored.save(path);
    }
    catch (const CardImageError& error)
    {
        std::fprintf(stderr, "emulated card: try counter not saved: %s\n", error.what());
    }
    // Recording the identity after the save keeps followImageFile from taking the card's own write
    // for a new card and dropping it.
    if (reader != nullptr && !reader->imagePath.empty())
        identityOf(path, reader->imageIdentity);
}

void EmulatedReaders::putCard(Reader& reader, CardImage image, const std::string& savePath)
{
    // Each insertion adopts the image's finger script, replacing one set before with
    // setFingerScript.
    reader.script = image.reader;
    auto card = std::make_shared<CardEmulator>(std::move(image));
    if (!savePath.empty())
        card->setPersistence([this, id = reader.id, savePath](const CardImage& changed)
                             { saveTryCounter(id, savePath, changed); });
    reader.card = std::move(card);
    // A fresh insertion number makes calls tied to the previous card return DA3ZARO_E_NO_CARD.
    reader.insertion = ++lastInsertion;
    // A capture running for the old card ends with no template.
    reader.capturing = false;
    reader.captured.clear();
}

std::shared_ptr<CardEmulator> EmulatedReaders::insertCard(uint64_t reader, CardImage image, const std::string& savePath)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader* target = findReader(reader);
    if (target == nullptr)
        return nullptr;
    putCard(*target, std::move(image), savePath);
    return target->card;
}

void EmulatedReaders::removeCard(uint64_t reader)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Reader* target = findReader(reader))
    {
        target->card.reset();
        target->insertion = 0;
    }
}

std::shared_ptr<CardEmulator> EmulatedReaders::card(uint64_t reader) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const Reader* target = findReader(reader);
    return target == nullptr ? nullptr : target->card;
}

void EmulatedReaders::setFingerScript(uint64_t reader, ReaderBehaviour script)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Reader* target = findReader(reader))
        target->script = script;
}

void EmulatedReaders::setStartResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    startResult = result;
}

void EmulatedReaders::followImageVariable()
{
    // Called under the lock from start. At most one reader follows the variable: it stays while
    // the path is unchanged, and is dropped when the variable names another path or is unset.
    const char* variable = std::getenv(imageVariable);
    const std::string path = variable == nullptr ? std::string() : std::string(variable);
    for (auto position = readers.begin(); position != readers.end(); ++position)
        if (!position->imagePath.empty())
        {
            if (position->imagePath == path)
                return;
            readers.erase(position);
            break;
        }
    if (path.empty())
        return;
    Reader reader;
    reader.id = ++lastId;
    reader.name = imageReaderName;
    reader.model = DA3ZARO_MODEL_SUPPORTED;
    reader.imagePath = path;
    // The image reader comes first, ahead of readers added with addReader.
    readers.insert(readers.begin(), std::move(reader));
}

void EmulatedReaders::followImageFile(Reader& reader)
{
    if (reader.imagePath.empty())
        return;
    FileIdentity now;
    if (!identityOf(reader.imagePath, now))
    {
        // A vanished file is a removed card; clearing the identity and the problem makes the file
        // load afresh if it comes back, even unchanged.
        reader.card.reset();
        reader.insertion = 0;
        reader.imageIdentity = FileIdentity();
        reader.imageProblem.clear();
        return;
    }
    if (now == reader.imageIdentity && (reader.card || !reader.imageProblem.empty()))
        return; // the same card, or the same unreadable file
    // Another file in its place is another card.
    reader.card.reset();
    reader.insertion = 0;
    reader.imageIdentity = now;
    // When loading fails the reader stays empty but keeps the new identity, so the same unreadable
    // file is not loaded again at every poll.
    try
    {
        putCard(reader, CardImage::load(reader.imagePath), reader.imagePath);
        reader.imageProblem.clear();
    }
    catch (const CardImageError& error)
    {
        // Said once per problem, not at every poll.
        if (reader.imageProblem != error.what())
            std::fprintf(stderr, "%s: %s\n", imageVariable, error.what());
        reader.imageProblem = error.what();
    }
}

int32_t EmulatedReaders::start()
{
    std::lock_guard<std::mutex> lock(mutex);
    // A nonzero result set with setStartResult makes start fail with it before the image variable
    // is read.
    if (startResult != 0)
        return startResult;
    followImageVariable();
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::listReaders(std::vector<ReaderDescription>& list)
{
    std::lock_guard<std::mutex> lock(mutex);
    list.clear();
    for (Reader& reader : readers)
    {
        // Listing polls each image file, so a changed file shows as one card removed and another
        // inserted.
        followImageFile(reader);
        list.push_back(ReaderDescription { reader.id, reader.name, reader.model });
    }
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::cardInsertion(uint64_t reader, uint64_t& insertion, int32_t& model)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader* target = findReader(reader);
    if (target == nullptr)
        return DA3ZARO_E_TRANSPORT;
    followImageFile(*target);
    // An empty reader reports insertion 0 and model 0.
    insertion = target->card ? target->insertion : 0;
    model = target->card ? target->card->model() : 0;
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::insertedCard(uint64_t reader, uint64_t insertion, CardEmulator*& card)
{
    // Runs under the caller's lock. It polls the image file first, so a file replaced since the
    // caller got insertion makes the call fail with DA3ZARO_E_NO_CARD.
    Reader* target = findReader(reader);
    if (target == nullptr)
        return DA3ZARO_E_TRANSPORT;
    followImageFile(*target);
    if (!target->card || target->insertion != insertion)
        return DA3ZARO_E_NO_CARD;
    card = target->card.get();
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::connect(uint64_t reader, uint64_t insertion, int32_t shareMode, int32_t protocols)
{
    std::lock_guard<std::mutex> lock(mutex);
    CardEmulator* card = nullptr;
    if (const int32_t status = insertedCard(reader, insertion, card); status != DA3ZARO_OK)
        return status;
    if (shareMode != DA3ZARO_SHARE_SHARED && shareMode != DA3ZARO_SHARE_EXCLUSIVE)
        return DA3ZARO_E_GENERAL;
    // T=0 wins when the caller and the card both allow it; with no protocol in common the
    // connection fails with DA3ZARO_E_GENERAL.
    const int usable = protocols & card->offeredProtocols();
    if ((usable & DA3ZARO_PROTOCOL_T0) != 0)
        card->setProtocol(CardEmulator::Protocol::t0);
    else if ((usable & DA3ZARO_PROTOCOL_T1) != 0)
        card->setProtocol(CardEmulator::Protocol::t1);
    else
        return DA3ZARO_E_GENERAL;
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::disconnect(uint64_t reader, uint64_t insertion, int32_t disposition)
{
    std::lock_guard<std::mutex> lock(mutex);
    CardEmulator* card = nullptr;
    if (const int32_t status = insertedCard(reader, insertion, card); status != DA3ZARO_OK)
        return status;
    // Only a reset changes the card; leaving it does nothing, and any other disposition is
    // refused.
    if (disposition == DA3ZARO_RESET_CARD)
        card->reset();
    else if (disposition != DA3ZARO_LEAVE_CARD)
        return DA3ZARO_E_GENERAL;
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::transmit(uint64_t reader, uint64_t insertion, const std::string& command,
                                  std::string& response)
{
    std::lock_guard<std::mutex> lock(mutex);
    CardEmulator* card = nullptr;
    if (const int32_t status = insertedCard(reader, insertion, card); status != DA3ZARO_OK)
        return status;
    // The card answers while the lock is held; a try counter change calls saveTryCounter from
    // inside this call, which is why that method takes no lock.
    response = card->transmit(command);
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::sensorReader(uint64_t reader, Reader*& target)
{
    // Runs under the caller's lock; a known reader without a sensor fails with
    // DA3ZARO_E_NO_CAPTURE.
    target = findReader(reader);
    if (target == nullptr)
        return DA3ZARO_E_TRANSPORT;
    if (!target->fingerprintSensor)
        return DA3ZARO_E_NO_CAPTURE;
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::startCapture(uint64_t reader)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader* target = nullptr;
    if (const int32_t status = sensorReader(reader, target); status != DA3ZARO_OK)
        return status;
    // A new start resets the poll count and clock and drops a template from an earlier capture.
    target->capturing = true;
    target->polls = 0;
    target->captureStarted = std::chrono::steady_clock::now();
    target->captured.clear();
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::isCapturing(uint64_t reader, bool& capturing)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader* target = nullptr;
    if (const int32_t status = sensorReader(reader, target); status != DA3ZARO_OK)
        return status;
    if (target->capturing)
    {
        const auto waited = std::chrono::steady_clock::now() - target->captureStarted;
        // Completion needs both counts: with afterPolls 3 and afterMilliseconds 0, polls one to
        // three find it unfinished and raise polls to 3, and the fourth completes it and reports
        // false. With finger none the polls only count up.
        const bool pollsDone = target->polls >= target->script.afterPolls;
        const bool timeDone = waited >= std::chrono::milliseconds(target->script.afterMilliseconds);
        if (target->script.finger != PresentedFinger::none && pollsDone && timeDone)
        {
            const CardEmulator* card = target->card.get();
            // Only an enrolled finger on a card with templates gives its first template; every
            // other case gets otherFinger.
            const bool enrolled = target->script.finger == PresentedFinger::enrolled && card != nullptr &&
                                  !card->image().fingerTemplates.empty();
            target->captured = enrolled ? card->image().fingerTemplates.front() : otherFinger(card);
            target->capturing = false;
            if (target->script.once)
                target->script.finger = PresentedFinger::none;
        }
        else
            ++target->polls;
    }
    capturing = target->capturing;
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::abortCapture(uint64_t reader)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reader* target = findReader(reader);
    if (target == nullptr)
        return DA3ZARO_E_TRANSPORT;
    // Abort needs no sensor: any known reader accepts it, capturing or not.
    target->capturing = false;
    target->captured.clear();
    return DA3ZARO_OK;
}

int32_t EmulatedReaders::capturedTemplate(uint64_t reader, std::string& fingerTemplate)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Reader* target = findReader(reader);
    if (target == nullptr)
        return DA3ZARO_E_TRANSPORT;
    // A running capture reads as empty; a finished template stays until the next start, abort or
    // insertion.
    fingerTemplate = target->capturing ? std::string() : target->captured;
    return DA3ZARO_OK;
}
} // namespace kvcardkit
