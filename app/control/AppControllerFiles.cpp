#include "app/control/AppController.h"

#include "app/control/DispatchRules.h"
#include "app/control/DocumentFileNames.h"
#include "app/control/RegistrationLedger.h"
#include "app/control/RegistrationNotice.h"
#include "app/control/ShownCause.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "app/followup/SendOutcome.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/ISignerSupportService.h"
#include "services/parser/DocumentCopy.h"

#include <exception>

namespace
{
const int registrationRetryMilliseconds = 10000;

bool writtenQuietly(const juce::String& path, const std::string& bytes)
{
    try
    {
        kvutils::writeBinaryFile(path.toStdString(), bytes);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

void AppController::loadDocumentFile(const juce::String& path)
{
    const auto trimmed = dispatchrules::commandPath(path);
    const juce::File file = trimmed.isEmpty() ? juce::File() : documentfilenames::resolve(trimmed);
    const auto fullPath = file.getFullPathName();
    const auto read = OpenDocument::read(fullPath, path);
    if (!read.bytes.has_value())
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, read.title, read.failure, "OK");
        return;
    }
    // The open document stays as it was unless the new bytes parse.
    const auto previous = document.keep();
    document.setText(*read.bytes);
    document.setContent({});
    document.setPath(fullPath);
    if (!displayDocument())
    {
        document.restore(previous);
        return;
    }
    setupAfterLoading();
}

void AppController::keepRegistration(const juce::String& path, const std::string& registered, bool failureTold)
{
    if (failureTold ? writtenQuietly(path, registered) : document.writeFileReporting(path, registered))
    {
        followUp.sends().settled(path);
        return;
    }
    // It stays in memory until its file takes it. The retry is background work: none runs after the quit's
    // decision, and the end writes what is held once more, then names the files that still lack theirs.
    followUp.sends().held(path, registered);
    auto alive = aliveToken;
    work.later(registrationRetryMilliseconds,
               [this, alive, path, registered]
               {
                   if (*alive)
                       keepRegistration(path, registered, true);
               });
}

void AppController::tellMissingRegistrations()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& entry : followUp.sends().outstanding())
        if (!entry.registered.empty() && writtenQuietly(entry.path, entry.registered))
            followUp.sends().settled(entry.path);
    const auto missing = followUp.sends().outstanding();
    if (missing.empty())
        return;
    // Each file is told with the cause the ledger knows: no answer yet, never sent whole, or an answer its file
    // did not take.
    juce::StringArray unanswered, unwritten, notSent;
    for (const auto& entry : missing)
    {
        // Named as every line names it; the file's name beside it, since it is the file that is loaded again.
        std::string sealedText;
        if (entry.sealed != nullptr)
            sealedText = *entry.sealed;
        else if (juce::MemoryBlock bytes; juce::File(entry.path).loadFileAsData(bytes))
            sealedText.assign(static_cast<const char*>(bytes.getData()), bytes.getSize());
        const auto fileName = juce::File(entry.path).getFileName();
        const auto name = sendoutcome::nameOf(*documentParser, sealedText, entry.path);
        (!entry.registered.empty() ? unwritten
         : entry.notSent           ? notSent
                                   : unanswered)
            .add(name == fileName ? fileName : name + " (" + fileName + ")");
    }
    const auto notice = registrationnotice::of(unanswered, unwritten, notSent);
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, notice.title, notice.text, "OK");
}

bool AppController::saveDocument()
{
    const auto keptPath = document.path();
    if (!document.isUnderPreparation())
    {
        // A signed, sealed, registered or fetched document is kept as its own bytes.
        if (!document.write())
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
    document.setContent(content);
    document.setText(addressed);
    if (!document.write())
        return false;
    displayDocument();
    viewcalls::setEnvelopeInfo(*this, keptPath + "(SAVED)");
    document.setUnsaved(false);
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
        document.setUnsaved(true);
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          TRANS("UNABLE to save Document, I/O ERROR"), showncause::of(failure), "OK");
        return false;
    }
}
