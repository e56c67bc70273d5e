/*
 * Reads document files into the controller and writes the open document back to disk.
 * loadDocumentFile swaps in the new bytes and path, keeping the previous state so that a failed
 * display restores it. On success it finishes with setupAfterLoading. saveDocument writes a
 * finished document as its own bytes. A document under preparation is first built from the views'
 * content, subject, reference and participants through the signer and explorer services, then
 * written and redisplayed. saveDocumentReporting turns a thrown failure into an alert.
 */
#include "app/control/AppController.h"

#include "app/control/common/DispatchRules.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/ISignerSupportService.h"
#include "services/parser/DocumentCopy.h"

#include <exception>

void AppController::loadDocumentFile(const juce::String& path)
{
    const auto trimmed = dispatchrules::commandPath(path);
    const juce::File file = trimmed.isEmpty() ? juce::File() : documentfilenames::resolve(trimmed);
    const auto fullPath = file.getFullPathName();
    // When no bytes come back, the alert carries the title and text the read produced, and the
    // open document is not touched.
    const auto read = OpenDocument::read(fullPath, path);
    if (!read.bytes.has_value())
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, read.title, read.failure, "OK");
        return;
    }
    // The open document stays as it was unless the new bytes parse.
    const auto previous = document.keep();
    document.setText(*read.bytes);
    // Decrypted content of the previous document must not stay with the new one.
    document.setContent({});
    document.setPath(fullPath);
    if (!displayDocument())
    {
        document.restore(previous);
        return;
    }
    setupAfterLoading();
}

bool AppController::saveDocument()
{
    const auto keptPath = document.path();
    if (!document.isUnderPreparation())
    {
        // A signed, sealed, registered or fetched document is kept as its own bytes.
        if (!document.write())
            return false;
        viewcalls::setEnvelopeInfo(views, keptPath + "(SAVED)");
        return true;
    }
    const auto content = viewcalls::getContentBytes(views);
    // Content that is neither PDF nor text but has a name is carried as a file, typed "file:" plus
    // that name; any other content is typed "C01-contract".
    const bool fileRendering = !viewcalls::hasPdfContent(views) && !viewcalls::hasTextContent(views) &&
                               viewcalls::getContentName(views).isNotEmpty();
    const auto documentType = fileRendering ? "file:" + viewcalls::getContentName(views) : juce::String("C01-contract");

    std::string preSubmissionId = documentfilenames::preSubmissionId(keptPath);
    const auto created =
        services.signer->createDocument(content, preSubmissionId, !fileRendering, widetext::toWide(TRANS("Editor")),
                                        widetext::toWide(viewcalls::getSubject(views)), widetext::toWide(documentType),
                                        widetext::toWide(viewcalls::getReference(views)), std::u16string());
    const auto participants = viewcalls::getParticipants(views, !fileRendering);
    const auto addressed = services.explorer->addAddressee(created, participants, std::u16string());
    document.setContent(content);
    document.setText(addressed);
    if (!document.write())
        return false;
    // Redisplaying reparses the built and addressed bytes, so the views show what was written
    // rather than what was typed.
    displayDocument();
    viewcalls::setEnvelopeInfo(views, keptPath + "(SAVED)");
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
        // A save that threw leaves the document marked unsaved, which keeps Seal disabled in
        // prepareEnvelope.
        document.setUnsaved(true);
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          TRANS("UNABLE to save Document, I/O ERROR"), showncause::of(failure), "OK");
        return false;
    }
}
