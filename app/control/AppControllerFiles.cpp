#include "app/control/AppController.h"

#include "app/control/DispatchRules.h"
#include "app/control/DocumentFileNames.h"
#include "app/control/ShownCause.h"
#include "app/control/ViewCalls.h"
#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/ISignerSupportService.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sys/stat.h>

namespace
{
void warnLater(const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text, "OK");
}

juce::String tooLargeText(const juce::String& fullPath, juce::int64 size)
{
    return widetext::fromUtf8(kvutils::format(
        TRANS("Kavro Document [%s] is too large: [%lld] bytes where at most [%lld] can be held").toRawUTF8(),
        fullPath.toRawUTF8(), (long long)(size), (long long)(kvutils::largestDocumentBytes)));
}
} // namespace

void AppController::loadDocumentFile(const juce::String& path)
{
    const auto trimmed = dispatchrules::commandPath(path);
    const juce::File file = trimmed.isEmpty() ? juce::File() : documentfilenames::resolve(trimmed);
    const auto fullPath = file.getFullPathName();
    errno = 0;
    std::ifstream stream(fullPath.toStdString(), std::ios::binary);
    // The cause is taken where it arises: a later call may leave an unrelated errno behind.
    const int openError = !stream.is_open() ? (errno != 0 ? errno : ENOENT) : file.isDirectory() ? EISDIR : 0;
    if (openError != 0)
    {
        warnLater(TRANS("Error: "),
                  TRANS("Failed to open file: ") + fullPath + "\n" + juce::String(std::strerror(openError)));
        return;
    }
    struct stat status
    {
    };
    const bool statusRead = ::stat(fullPath.toRawUTF8(), &status) == 0;
    const juce::String statusCause = statusRead ? juce::String() : juce::String(std::strerror(errno));
    const auto size = statusRead ? juce::int64(status.st_size) : juce::int64(0);
    if (size < 1)
    {
        warnLater(TRANS("Error: "), TRANS("Failed to read the file: ") + fullPath + "\n" +
                                        (statusRead ? TRANS("the file is empty (0 bytes)") : statusCause));
        return;
    }
    if (std::uint64_t(size) > kvutils::largestDocumentBytes)
    {
        warnLater(TRANS("Error: "), tooLargeText(fullPath, size));
        return;
    }
    std::string bytes(std::size_t(size), '\0');
    stream.read(bytes.data(), std::streamsize(size));
    const auto got = std::size_t(stream.gcount());
    if (got < bytes.size())
    {
        warnLater(TRANS("Error: "), widetext::fromUtf8(kvutils::format(
                                        TRANS("Kavro Document [%s] incomplete read of [%d] bytes where expected [%d]")
                                            .replace("%d", "%lld")
                                            .toRawUTF8(),
                                        path.toRawUTF8(), (long long)(got), (long long)(size))));
        return;
    }

    // The open document stays as it was unless the new bytes parse.
    const auto previousText = getDocumentText();
    const auto previousContent = getDecryptedContent();
    const auto previousPath = viewcalls::getDocumentFile(*this);
    setDocumentText(bytes);
    setDecryptedContent({});
    viewcalls::setDocumentFile(*this, fullPath);
    if (!displayDocument())
    {
        setDocumentText(previousText);
        setDecryptedContent(previousContent);
        viewcalls::setDocumentFile(*this, previousPath);
        return;
    }
    setupAfterLoading();
}

bool AppController::writeDocumentFile()
{
    const auto path = viewcalls::getDocumentFile(*this);
    const auto text = getDocumentText();
    if (path.isEmpty())
        return false;
    if (text.size() < 10)
    {
        // No document is that short: the file keeps what it holds, and the holder learns why.
        const auto message = TRANS("Kavro Document [%s] was not written: the document in memory holds fewer than "
                                   "10 bytes, and the file keeps what it holds")
                                 .replace("%s", path);
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            warnLater(TRANS("UNABLE to save Document"), message);
        else
            viewcalls::alertLater(*this, TRANS("UNABLE to save Document"), message,
                                  juce::MessageBoxIconType::WarningIcon);
        return false;
    }
    if (!writeFileReporting(path, text))
        return false;
    unsaved = false;
    return true;
}

bool AppController::writeFileReporting(const juce::String& path, const std::string& bytes)
{
    return writeFileReporting(path, [&] { kvutils::writeBinaryFile(path.toStdString(), bytes); });
}

bool AppController::writeFileReporting(const juce::String& path, const std::function<void()>& write)
{
    try
    {
        write();
        return true;
    }
    catch (const std::exception& failure)
    {
        const auto message = kvutils::format(TRANS("Kavro Document [%s] failed to open for writing : %s").toRawUTF8(),
                                             path.toRawUTF8(), showncause::of(failure).toRawUTF8());
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            warnLater(TRANS("UNABLE to save Document, I/O ERROR"), widetext::fromUtf8(message));
        else
            viewcalls::alertLater(*this, TRANS("UNABLE to save Document, I/O ERROR"), widetext::fromUtf8(message),
                                  juce::MessageBoxIconType::WarningIcon);
        return false;
    }
}

bool AppController::isUnderPreparation() const
{
    // Only content nobody has signed or sealed yet may be rebuilt from the views.
    const auto copy = getCurrentCopy();
    if (copy == nullptr)
        return true;
    if (int(copy->getDocumentState()) > 1)
        return false;
    for (const auto& signatory : copy->getSignatories())
        if (signatory != nullptr && kvservice::isSigned(*signatory))
            return false;
    return true;
}

bool AppController::saveDocument()
{
    const auto keptPath = viewcalls::getDocumentFile(*this);
    if (!isUnderPreparation())
    {
        // A signed, sealed, registered or fetched document is kept as its own bytes.
        if (!writeDocumentFile())
            return false;
        viewcalls::setEnvelopeInfo(*this, keptPath + "(SAVED)");
        return true;
    }
    const auto content = viewcalls::getContentBytes(*this);
    const bool fileRendering = !viewcalls::hasPdfContent(*this) && !viewcalls::hasTextContent(*this) &&
                               viewcalls::getContentName(*this).isNotEmpty();
    const auto documentType = fileRendering ? "file:" + viewcalls::getContentName(*this) : juce::String("C01-contract");

    std::string preSubmissionId = documentfilenames::preSubmissionId(keptPath);
    const auto created =
        signerService->createDocument(content, preSubmissionId, !fileRendering, widetext::toWide(TRANS("Editor")),
                                      widetext::toWide(viewcalls::getSubject(*this)), widetext::toWide(documentType),
                                      widetext::toWide(viewcalls::getReference(*this)), std::u16string());
    const auto participants = viewcalls::getParticipants(*this, !fileRendering);
    const auto addressed = explorerService->addAddressee(created, participants, std::u16string());
    setDecryptedContent(content);
    setDocumentText(addressed);
    if (!writeDocumentFile())
        return false;
    displayDocument();
    viewcalls::setEnvelopeInfo(*this, keptPath + "(SAVED)");
    unsaved = false;
    return true;
}

bool AppController::saveDocumentReporting()
{
    try
    {
        return saveDocument();
    }
    catch (const std::exception& failure)
    {
        unsaved = true;
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          TRANS("UNABLE to save Document, I/O ERROR"), showncause::of(failure), "OK");
        return false;
    }
}
