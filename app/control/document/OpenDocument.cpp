/*
 * Holds the shown document's text, copy, decrypted content and path behind one mutex, and reads
 * and writes its file. Each new text advances BackgroundWork's document generation. A copy is
 * tagged with the generation current when it was set, so copyOf and textAndCopy hand out a copy
 * only for the text it was read from. replaceIfCurrent installs a job's result only if no other
 * text came in since the job took its generation.
 */
#include "app/control/document/OpenDocument.h"

#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ShownCause.h"
#include "app/control/gate/SealedNotice.h"
#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sys/stat.h>

namespace
{
// Builds the too-large alert text; both sizes are passed as long long to match the %lld
// placeholders.
juce::String openDocumentTooLarge(const juce::String& fullPath, juce::int64 size)
{
    return widetext::fromUtf8(kvutils::format(
        TRANS("Kavro Document [%s] is too large: [%lld] bytes where at most [%lld] can be held").toRawUTF8(),
        fullPath.toRawUTF8(), (long long)(size), (long long)(kvutils::largestDocumentBytes)));
}

OpenDocument::Read openDocumentFailure(const juce::String& failure)
{
    return { std::nullopt, TRANS("Error: "), failure };
}
} // namespace

OpenDocument::OpenDocument(BackgroundWork& workToFollow, Window windowToTell)
    : work(workToFollow), window(std::move(windowToTell))
{
}

std::string OpenDocument::text() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return documentText == nullptr ? std::string() : *documentText;
}

std::shared_ptr<const std::string> OpenDocument::sharedText() const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Returns a new empty string after forget, so callers never receive null.
    return documentText == nullptr ? std::make_shared<const std::string>() : documentText;
}

void OpenDocument::setText(const std::string& text)
{
    auto shared = std::make_shared<const std::string>(text);
    std::lock_guard<std::mutex> guard(mutex);
    documentText = std::move(shared);
    // The generation is advanced under the same lock, so textAndCopy never pairs the new text with
    // the previous generation's copy.
    work.nextDocumentGeneration();
}

std::string OpenDocument::content() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return decryptedContent;
}

void OpenDocument::setContent(const std::string& content)
{
    std::lock_guard<std::mutex> guard(mutex);
    decryptedContent = content;
}

std::shared_ptr<kvinterfaces::DocumentCopy> OpenDocument::copy() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return currentCopy;
}

void OpenDocument::setCopy(std::shared_ptr<kvinterfaces::DocumentCopy> copy)
{
    std::lock_guard<std::mutex> guard(mutex);
    currentCopy = std::move(copy);
    // Tags the copy with whatever generation is current at this moment, so the copy must have been
    // read from the text now in place.
    copyGeneration = work.documentGeneration();
}

std::shared_ptr<kvinterfaces::DocumentCopy> OpenDocument::copyOf(unsigned generation) const
{
    std::lock_guard<std::mutex> guard(mutex);
    // A copy tagged with another generation yields null; e.g. a copy tagged 4 when 5 is asked for.
    return copyGeneration == generation ? currentCopy : nullptr;
}

std::pair<std::shared_ptr<const std::string>, std::shared_ptr<kvinterfaces::DocumentCopy>>
OpenDocument::textAndCopy() const
{
    std::lock_guard<std::mutex> guard(mutex);
    auto text = documentText == nullptr ? std::make_shared<const std::string>() : documentText;
    // Text and copy are taken under one lock, so a returned copy carries the same generation as
    // the text.
    return { std::move(text), copyGeneration == work.documentGeneration() ? currentCopy : nullptr };
}

bool OpenDocument::replaceIfCurrent(unsigned& generation, std::shared_ptr<const std::string> text,
                                    std::shared_ptr<kvinterfaces::DocumentCopy> copy)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Another text has been put in place since the job took its generation, so the result is
    // dropped.
    if (work.documentGeneration() != generation)
        return false;
    if (text != nullptr)
    {
        documentText = std::move(text);
        // The caller's generation moves to the new one, so the copy below is tagged with the text
        // just stored.
        generation = work.nextDocumentGeneration();
    }
    currentCopy = std::move(copy);
    copyGeneration = generation;
    return true;
}

// The path and flags survive, and text() and sharedText() then return empty strings.
void OpenDocument::forget()
{
    std::lock_guard<std::mutex> guard(mutex);
    currentCopy.reset();
    decryptedContent.clear();
    documentText.reset();
}

juce::String OpenDocument::path() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return documentPath;
}

void OpenDocument::setPath(const juce::String& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    documentPath = path;
}

OpenDocument::Kept OpenDocument::keep() const
{
    // Each part is read under its own lock, so a concurrent change can mix parts of two states.
    return { text(), content(), path() };
}

void OpenDocument::restore(const Kept& kept)
{
    // Restoring the text starts a new generation, so a copy set before no longer counts for it.
    setText(kept.text);
    setContent(kept.content);
    setPath(kept.path);
}

bool OpenDocument::isUnderPreparation() const
{
    // Having no copy yet counts as under preparation; a document state above 1, or any signed
    // signatory, counts as not.
    const auto shown = copy();
    if (shown == nullptr)
        return true;
    if (int(shown->getDocumentState()) > 1)
        return false;
    for (const auto& signatory : shown->getSignatories())
        if (signatory != nullptr && kvservice::isSigned(*signatory))
            return false;
    return true;
}

std::shared_ptr<kvinterfaces::DocumentCopy>
OpenDocument::sealedOrdersWords(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy,
                                kvinterfaces::IDocumentParser& parser, const std::u16string& holderId) const
{
    // Beside a seal the notice is the portal's copy of the sealed order's words: where it says otherwise, the
    // Envelope reads the order's (the check's warning says so).
    const auto ordered = sealednotice::asOrdered(text());
    // When the text holds no sealed order's words, the given copy is returned.
    if (ordered.empty())
        return copy;
    try
    {
        // If the parser returns null or throws, the given copy stays in place.
        if (auto shown = parser.parseDocumentCopy(ordered, holderId))
            return shown;
    }
    catch (const std::exception&)
    {
        // The notice's words stay shown then; the check's warning tells that they differ from the order's.
    }
    return copy;
}

OpenDocument::Read OpenDocument::read(const juce::String& fullPath, const juce::String& path)
{
    // errno is cleared so that a failed open setting no errno is told apart and reported as
    // ENOENT.
    errno = 0;
    std::ifstream stream(fullPath.toStdString(), std::ios::binary);
    // The cause is taken where it arises: a later call may leave an unrelated errno behind.
    const int openError = !stream.is_open()                    ? (errno != 0 ? errno : ENOENT)
                          : juce::File(fullPath).isDirectory() ? EISDIR
                                                               : 0;
    if (openError != 0)
        return openDocumentFailure(TRANS("Failed to open file: ") + fullPath + "\n" +
                                   juce::String(std::strerror(openError)));
    struct stat status
    {
    };
    const bool statusRead = ::stat(fullPath.toRawUTF8(), &status) == 0;
    const juce::String statusCause = statusRead ? juce::String() : juce::String(std::strerror(errno));
    const auto size = statusRead ? juce::int64(status.st_size) : juce::int64(0);
    // Covers both an empty file and a failed stat, each with its own cause.
    if (size < 1)
        return openDocumentFailure(TRANS("Failed to read the file: ") + fullPath + "\n" +
                                   (statusRead ? TRANS("the file is empty (0 bytes)") : statusCause));
    // The limit is compared unsigned; size is at least 1 here, so the cast keeps its value.
    if (std::uint64_t(size) > kvutils::largestDocumentBytes)
        return openDocumentFailure(openDocumentTooLarge(fullPath, size));
    // The buffer holds the whole file; e.g. for a 2048-byte file, a gcount below 2048 fails the
    // read.
    std::string bytes(std::size_t(size), '\0');
    stream.read(bytes.data(), std::streamsize(size));
    const auto got = std::size_t(stream.gcount());
    // A short read fails whole. The message's %d placeholders become %lld to match the long long
    // arguments.
    if (got < bytes.size())
        return openDocumentFailure(
            widetext::fromUtf8(kvutils::format(TRANS("Kavro Document [%s] incomplete read of [%d] bytes where "
                                                     "expected [%d]")
                                                   .replace("%d", "%lld")
                                                   .toRawUTF8(),
                                               path.toRawUTF8(), (long long)(got), (long long)(size))));
    return { std::move(bytes), {}, {} };
}

bool OpenDocument::write()
{
    // Path and text are read under separate locks, one after the other.
    const auto file = path();
    const auto bytes = text();
    if (file.isEmpty())
        return false;
    // A text of, e.g., 9 bytes is refused with a warning; 10 bytes or more go on to be written.
    if (bytes.size() < 10)
    {
        // No document is that short: the file keeps what it holds, and the holder learns why.
        warn(TRANS("UNABLE to save Document"),
             TRANS("Kavro Document [%s] was not written: the document in memory holds fewer than "
                   "10 bytes, and the file keeps what it holds")
                 .replace("%s", file));
        return false;
    }
    if (!writeFileReporting(file, bytes))
        return false;
    // The unsaved flag clears only after a successful write; on failure it stays as it was.
    unsaved = false;
    return true;
}

bool OpenDocument::writeFileReporting(const juce::String& path, const std::string& bytes) const
{
    return writeFileReporting(path, [&] { kvutils::writeBinaryFile(path.toStdString(), bytes); });
}

bool OpenDocument::writeFileReporting(const juce::String& path, const std::function<void()>& write) const
{
    try
    {
        // Any std::exception from the write becomes a holder warning and false; other exceptions
        // propagate.
        write();
        return true;
    }
    catch (const std::exception& failure)
    {
        const auto message = kvutils::format(TRANS("Kavro Document [%s] failed to open for writing : %s").toRawUTF8(),
                                             path.toRawUTF8(), showncause::of(failure).toRawUTF8());
        warn(TRANS("UNABLE to save Document, I/O ERROR"), widetext::fromUtf8(message));
        return false;
    }
}

void OpenDocument::warn(const juce::String& title, const juce::String& text) const
{
    // On the message thread the alert is shown asynchronously. Elsewhere it goes through
    // warnLater, and it is dropped when warnLater is unset.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    else if (window.warnLater)
        window.warnLater(title, text);
}
