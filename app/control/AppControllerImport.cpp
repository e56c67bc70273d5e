/*
 * Brings new content into the controller by opening a chosen file, importing PDF or text content
 * as a new document, starting an empty text document, or exporting the shown content. Each import
 * resets the envelope, lists, copy and decrypted content. It then sets the flags that
 * prepareEnvelope reads: unsaved, preparing, invited and lastSignatory. browseForFile picks
 * between loading a document and importing content by extension, and does so only after
 * mayReplaceDocument agrees and background work has stopped.
 */
#include "app/control/AppController.h"

#include "app/control/DispatchRules.h"
#include "app/control/DocumentFileNames.h"
#include "app/control/FramedFileChooser.h"
#include "app/control/ShownCause.h"
#include "app/control/ViewCalls.h"
#include "model/base/BinaryFile.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>

namespace
{
const char* const envelopeTip = "Wrap the present content into a new Kavro Document";
const char* const abortTip = "Forget latest changes and start afresh";
} // namespace

// Shifts by 20 or 10 bits, dropping the remainder, and uses a unit only when the size is strictly
// above it: 1,500,000 gives "1 M", 2,048 gives "2 K" and 1,024 gives "1024 B".
juce::String AppController::sizeText(std::size_t size)
{
    if (size > 1048576)
        return juce::String(juce::int64(size >> 20)) + " M";
    if (size > 1024)
        return juce::String(juce::int64(size >> 10)) + " K";
    return juce::String(juce::int64(size)) + " B";
}

void AppController::browseForFile(const juce::String& title, const juce::String& patterns)
{
    const auto chosen = framedfilechooser::chooseFileToOpen(title.isEmpty() ? TRANS("Choose a file to open...") : title,
                                                            juce::File(documentsFolder), patterns);
    const auto path = chosen.getFullPathName();
    if (path.isEmpty() || !chosen.existsAsFile())
        return;
    // The folder is remembered for the next dialog even when the chosen file is then turned down
    // for its extension.
    documentsFolder = chosen.getParentDirectory().getFullPathName();
    const auto upper = path.toUpperCase();
    // Extensions are compared in upper case, so ".Pdf" counts like ".pdf". Anything other than
    // PDF, text or ".kvx" files is ignored.
    const bool content = upper.endsWith(".PDF") || upper.endsWith(".TXT");
    if (!content && !upper.endsWith(".KVX"))
        return;
    if (!mayReplaceDocument())
        return;
    // Only a choice made stops the open document's work: a cancel at either question leaves it running.
    stopBackgroundWork();
    if (content)
        importContentFile(path);
    else
        loadDocumentFile(path);
}

void AppController::importContentFile(const juce::String& path)
{
    const auto trimmed = dispatchrules::commandPath(path);
    const juce::File file = trimmed.isEmpty() ? juce::File() : documentfilenames::resolve(trimmed);
    // A path that trims to nothing, is not a file or has no bytes is refused with an alert before
    // anything is changed.
    if (trimmed.isEmpty() || !file.existsAsFile() || file.getSize() < 1)
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS("Invalid File / Path"),
                                          TRANS("This path is not a file or an empty file :\n") + path, "OK");
        return;
    }
    auto documentFile = documentfilenames::importedDocumentFile(file);
    // Another document already named so keeps its file.
    if (documentFile.exists())
        documentFile = documentFile.getNonexistentSibling(false);
    // A file name starting with "~~_" marks content converted beforehand; that file is deleted
    // once its content is taken.
    const bool converted = file.getFileName().startsWith("~~_");

    // The open document stays whole, file and all, unless the content was taken.
    if (!viewcalls::importIntoDocView(*this, file.getFullPathName()))
        return;

    setDocumentText({});
    setDecryptedContent({});
    setCurrentCopy(nullptr);
    viewcalls::clearEnvelope(*this);
    viewcalls::setEnvelopeButtons(
        *this,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    viewcalls::setDocumentFile(*this, documentFile.getFullPathName());

    viewcalls::setThirdTabCaption(*this, TRANS("tab_Signatures"));
    emptyLists();
    viewcalls::setActivity(*this, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(*this, "[" + displayName + "]");

    if (converted)
    {
        file.deleteFile();
        // The title takes the new document's path with ".kvx" replaced, so "/d/x.kvx" becomes
        // "/d/x.A.pdf".
        viewcalls::setTitlePath(*this, documentFile.getFullPathName().replace(".kvx", ".A.pdf"));
        viewcalls::setDocInfo(*this, TRANS("converted from MS-Office: ") + viewcalls::getTitlePath(*this));
    }
    else
        viewcalls::setDocInfo(*this, TRANS("imported from: ") + file.getFullPathName());

    viewcalls::setDocButtons(*this,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setImportButtonState(*this, true);
    viewcalls::setTabStates(*this, -1, 2, -1, -1);

    unsaved = true;
    preparing = true;
    // Only PDF or text content counts as signable, so content kept as a named file leaves the
    // holder neither invited nor last signatory.
    const bool signable = viewcalls::hasPdfContent(*this) || viewcalls::hasTextContent(*this);
    invited = signable;
    lastSignatory = signable;
}

// Sets the same flags as an import, but all of them to true without looking at the content.
void AppController::editNewTextDocument()
{
    viewcalls::setTitlePath(*this, {});
    setCurrentCopy(nullptr);
    unsaved = true;
    invited = true;
    lastSignatory = true;
    preparing = true;
    viewcalls::setTabStates(*this, -1, 2, -1, -1);
    viewcalls::clearEnvelope(*this);
    viewcalls::setEnvelopeButtons(
        *this,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    viewcalls::setThirdTabCaption(*this, TRANS("tab_Signatures"));
    emptyLists();
    viewcalls::setActivity(*this, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(*this, "[" + displayName + "]");
    setDecryptedContent({});
    viewcalls::showText(*this, {}, true);
    viewcalls::setDocButtons(*this,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setDocInfo(*this, TRANS("New Plain Text Document"));
}

void AppController::exportContent()
{
    const auto titlePath = viewcalls::getTitlePath(*this);
    if (titlePath.isEmpty())
        return;
    juce::String pattern;
    bool text = false;
    // The save pattern follows the content kind: text first, then PDF, then a named file's
    // extension taken from the title path. With none of these nothing is exported.
    if (viewcalls::hasTextContent(*this))
    {
        pattern = "*.txt";
        text = true;
    }
    else if (viewcalls::hasPdfContent(*this))
        pattern = "*.pdf";
    else if (viewcalls::getContentName(*this).isNotEmpty())
        pattern = "*" + juce::File(titlePath).getFileExtension();
    else
        return;

    const auto chosen = framedfilechooser::chooseFileToSave(TRANS("Save the document's content to a file"),
                                                            juce::File(titlePath), pattern);
    if (chosen == juce::File())
        return;
    const auto content = viewcalls::getContentBytes(*this);
    // The content is held as decrypted before the write, so it stays held even when the write
    // fails.
    setDecryptedContent(content);
    try
    {
        // Text is written with the UTF-8 byte order mark in front; other content is written as its
        // bytes.
        kvutils::writeBinaryFile(chosen.getFullPathName().toStdString(),
                                 text ? std::string("\xEF\xBB\xBF") + content : content);
    }
    catch (const std::exception& failure)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("UNABLE to save Document, I/O ERROR"),
                                               TRANS("File [%s] failed to open for writing : %s")
                                                   .replaceFirstOccurrenceOf("%s", chosen.getFullPathName())
                                                   .replaceFirstOccurrenceOf("%s", showncause::of(failure)),
                                               "OK");
        return;
    }
    // The size shown is that of the content without the mark.
    viewcalls::setDocInfo(*this,
                          TRANS("Exported to: ") + chosen.getFullPathName() + " (" + sizeText(content.size()) + ")");
}
