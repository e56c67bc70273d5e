#pragma once

#include "platform/cardkit/CardEmulator.h"
#include "platform/cardkit/CardImage.h"
#include "platform/cardkit/ReaderBackend.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvcardkit
{
/**
    The kit's in-process readers, each with an optional emulated card and a
    scripted fingerprint sensor. One instance per process, shared by every
    manager of the kit and by the tests that set it up.

    When the environment variable TARNIL_CARD_IMAGE names a card image at a
    manager's initialisation, one reader "id3 Semiconductors BIOTHENTIC
    Emulated 00 00" (model 1) is shown; it holds the image's card while the
    file exists, takes its finger script from the image's reader section, and
    writes the try counter back to the file. Without the variable no reader
    is shown but those that tests add.

    Test API: add and remove readers of any name and model, insert and remove
    cards, script the fingerprint capture, make the next initialisations fail.
    All of it is thread-safe.
*/
class EmulatedReaders : public ReaderBackend
{
public:
    static constexpr const char* imageReaderName = "id3 Semiconductors BIOTHENTIC Emulated 00 00";
    static constexpr const char* imageVariable = "TARNIL_CARD_IMAGE";

    static EmulatedReaders& instance();

    // ---- test API ----

    /** Adds a reader at the end of the list; returns its id. */
    uint64_t addReader(const std::string& name, int32_t model = 1, bool fingerprintSensor = true);
    void removeReader(uint64_t reader);
    /** Removes every reader, the image reader too, and restores the start result. */
    void clear();

    /** Inserts a new card made from the image (replacing any card in the reader)
        and takes the image's finger script. With a save path the try counter is
        written back to that file. Null for an unknown reader; throws
        CardImageError for an unusable image. */
    std::shared_ptr<CardEmulator> insertCard(uint64_t reader, CardImage image, const std::string& savePath = {});
    void removeCard(uint64_t reader);
    /** The card in the reader, or null. Use it only while no kit call runs. */
    std::shared_ptr<CardEmulator> card(uint64_t reader) const;

    void setFingerScript(uint64_t reader, ReaderBehaviour script);
    /** What the next manager initialisations answer: 0, or a failure such as DA3ZARO_E_NO_SERVICE. */
    void setStartResult(int32_t result);

    // ---- ReaderBackend ----

    int32_t start() override;
    int32_t listReaders(std::vector<ReaderDescription>& readers) override;
    int32_t cardInsertion(uint64_t reader, uint64_t& insertion, int32_t& model) override;
    int32_t connect(uint64_t reader, uint64_t insertion, int32_t shareMode, int32_t protocols) override;
    int32_t disconnect(uint64_t reader, uint64_t insertion, int32_t disposition) override;
    int32_t transmit(uint64_t reader, uint64_t insertion, const std::string& command, std::string& response) override;
    int32_t startCapture(uint64_t reader) override;
    int32_t isCapturing(uint64_t reader, bool& capturing) override;
    int32_t abortCapture(uint64_t reader) override;
    int32_t capturedTemplate(uint64_t reader, std::string& fingerTemplate) override;

private:
    /** Which file an image reader's card came from, to notice a file replaced by another. */
    struct FileIdentity
    {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        bool operator==(const FileIdentity& other) const;
    };

    struct Reader
    {
        uint64_t id = 0;
        std::string name;
        int32_t model = 1;
        bool fingerprintSensor = true;
        std::shared_ptr<CardEmulator> card;
        uint64_t insertion = 0;
        ReaderBehaviour script;
        bool capturing = false;
        int polls = 0;
        std::chrono::steady_clock::time_point captureStarted;
        std::string captured;
        std::string imagePath; // set on the image reader only
        FileIdentity imageIdentity;
        std::string imageProblem;
    };

    EmulatedReaders() = default;

    Reader* findReader(uint64_t reader);
    const Reader* findReader(uint64_t reader) const;
    /** The reader's card when it is still the given insertion; else DA3ZARO_E_TRANSPORT or DA3ZARO_E_NO_CARD. */
    int32_t insertedCard(uint64_t reader, uint64_t insertion, CardEmulator*& card);
    /** The reader to capture on; DA3ZARO_E_TRANSPORT when unknown, DA3ZARO_E_NO_CAPTURE when it has no sensor. */
    int32_t sensorReader(uint64_t reader, Reader*& target);
    void putCard(Reader& reader, CardImage image, const std::string& savePath);
    void saveTryCounter(uint64_t reader, const std::string& path, const CardImage& image);
    static bool identityOf(const std::string& path, FileIdentity& identity);
    void followImageVariable();
    void followImageFile(Reader& reader);

    mutable std::mutex mutex;
    std::vector<Reader> readers;
    uint64_t lastId = 0;
    uint64_t lastInsertion = 0;
    int32_t startResult = 0;
};
} // namespace kvcardkit
