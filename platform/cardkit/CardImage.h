#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvcardkit
{
/** A card image that cannot be read or written; the text says why. */
class CardImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** One file of the card: a DF with children, or a transparent EF with bytes. */
struct CardFile
{
    uint16_t id = 0;
    bool dedicated = false;
    std::string data;
    std::vector<CardFile> children;
    /** A note for people reading the image; the card ignores it. */
    std::string about;

    const CardFile* child(uint16_t childId) const;
    CardFile* child(uint16_t childId);
    /** An EF's byte count, or the sum of everything below a DF. */
    uint32_t totalSize() const;
};

/** What the emulated reader's sensor presents when a capture runs. */
enum class PresentedFinger
{
    enrolled,
    other,
    none
};

/**
    The reader's finger script: the capture completes once it was polled
    afterPolls times and afterMilliseconds passed since it started; with
    PresentedFinger::none it never completes. With once, the finger is
    presented to one capture only, as a holder lifts it after a try: the
    later captures see none until the script is set again.
*/
struct ReaderBehaviour
{
    PresentedFinger finger = PresentedFinger::enrolled;
    int afterPolls = 0;
    int afterMilliseconds = 0;
    bool once = false;
};

/** A private key on the card, by key reference. */
struct CardKey
{
    int reference = 1;
    std::string privateKeyPem;
};

/**
    Everything an emulated card holds, and the reader's finger script: the
    ATR, model, production life-cycle data (the 42 bytes after 9F 7F 2A), the
    file tree under the master file 3F00, private keys, enrolled fingerprint
    templates and the try counter of reference 08.

    Stored as JSON. Reading checks every limit the card relies on, so an image
    that loads is one the emulator can serve; it throws CardImageError
    otherwise.
*/
struct CardImage
{
    static constexpr uint16_t masterFileId = 0x3F00;
    static constexpr std::size_t productionDataSize = 42;
    static constexpr std::size_t maxFileSize = 0x7FFF;
    static constexpr std::size_t maxTemplateSize = 240;
    static constexpr int maxTries = 15;
    static constexpr int maxDepth = 8;

    std::string answerToReset;
    int32_t model = 1;
    std::string productionLifeCycleData;
    CardFile masterFile;
    std::vector<CardKey> keys;
    std::vector<std::string> fingerTemplates;
    int tryCounter = 5;
    int tryLimit = 5;
    ReaderBehaviour reader;

    CardImage();

    /** The file at a path of identifiers below the master file ({0x00BE, 0x00C1}); null when absent. */
    const CardFile* find(const std::vector<uint16_t>& path) const;
    CardFile* find(const std::vector<uint16_t>& path);

    /** The DF at the path, made with every missing DF on the way. */
    CardFile& ensureDirectory(const std::vector<uint16_t>& path);
    /** Sets (or adds) the EF fileId in the DF at directory, which is made when missing. */
    void putFile(const std::vector<uint16_t>& directory, uint16_t fileId, const std::string& bytes,
                 const std::string& about = std::string());

    const CardKey* key(int reference) const;

    static CardImage fromJson(const std::string& text);
    std::string toJson() const;

    static CardImage load(const std::string& path);
    /** Writes to a temporary file beside path (mode 0600: the image holds a
        private key), flushes it to disk, then renames it over path. */
    void save(const std::string& path) const;
};
} // namespace kvcardkit
