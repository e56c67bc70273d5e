/*
 * Opens, imports, creates and exports the content of the open document on the message thread,
 * remembering the last folder used. browse picks a file and routes content files (PDF, text) to
 * importFile and document files to the controller's own loader. It does this only after the
 * controller agrees the open document may be replaced, and stops its background work first.
 * importFile and editNewText each reset the controller's document state, envelope, lists and view
 * buttons in much the same way, then mark the document unsaved and in preparation. exportContent
 * writes the shown content back to a file the holder chooses.
 */
#include "app/control/ContentFiles.h"

#include "app/control/AppController.h"
#include "app/control/DispatchRules.h"
#include "app/control/DocumentFileNames.h"
#include "app/control/FramedFileChooser.h"
#include "app/control/ShownCause.h"
#include "app/control/ViewCalls.h"
#include "model/base/BinaryFile.h"

#include <exception>

namespace
{
const char* const envelopeTip = "Wrap the present content into a new Kavro Document";
const char* const abortTip = "Forget latest changes and start afresh";
} // namespace

ContentFiles::ContentFiles(AppController& owner) : controller(owner)
{
    // The usual documents folder of the holders' machines; elsewhere the working directory.
    const juce::String preferred("C:\\kavro\\myDocuments");
    // Falls back to the working directory when the preferred folder is not an absolute path or
    // does not exist as a directory on this machine.
    folder = juce::File::isAbsolutePath(preferred) && juce::File(preferred).isDirectory()
                 ? preferred
                 : juce::File::getCurrentWorkingDirectory().getFullPathName();
}

juce::String ContentFiles::sizeText(std::size_t size)
{
    // Thresholds are strict and the shift truncates: 2,000,000 bytes gives "1 M", exactly
    // 1,048,576 gives "1024 K", and exactly 1024 gives "1024 B".
    if (size > 1048576)
        return juce::String(juce::int64(size >> 20)) + " M";
    if (size > 1024)
        return juce::String(juce::int64(size >> 10)) + " K";
    return juce::String(juce::int64(size)) + " B";
}

void ContentFiles::browse(const juce::String& title, const juce::String& patterns)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto chosen = framedfilechooser::chooseFileToOpen(title.isEmpty() ? TRANS("Choose a file to open...") : title,
                                                            juce::File(folder), patterns);
    const auto path = chosen.getFullPathName();
    // An empty path means the chooser was cancelled; a path that is not an existing file is
    // ignored too.
    if (path.isEmpty() || !chosen.existsAsFile())
        return;
    // The folder is remembered even when the chosen file's type is then refused below.
    folder = chosen.getParentDirectory().getFullPathName();
    // Upper-casing makes the extension checks case-insensitive, so ".pdf" and ".Pdf" both count as
    // content.
    const auto upper = path.toUpperCase();
    const bool content = upper.endsWith(".PDF") || upper.endsWith(".TXT");
    if (!content && !upper.endsWith(".KVX"))
        return;
    if (!controller.mayReplaceDocument())
        return;
    // Only a choice made stops the open document's work: a cancel at either question leaves it running.
    controller.stopBackgroundWork();
    if (content)
        importFile(path);
    else
        controller.loadDocumentFile(path);
}

void ContentFiles::importFile(const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto trimmed = dispatchrules::commandPath(path);
    const juce::File file = trimmed.isEmpty() ? juce::File() : documentfilenames::resolve(trimmed);
    // Empty files are refused along with missing ones, since size below 1 means no bytes.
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
    // A file name with this prefix marks a converted file: it is deleted once imported and the
    // title shows a PDF name derived from the document file.
    const bool converted = file.getFileName().startsWith("~~_");

    // The open document stays whole, file and all, unless the content was taken.
    if (!viewcalls::importIntoDocView(controller.views, file.getFullPathName()))
        return;

    // From here on the import has succeeded, so the old text, content, copy and envelope are
    // cleared before the new document path is set.
    controller.document.setText({});
    controller.document.setContent({});
    controller.document.setCopy(nullptr);
    viewcalls::clearEnvelope(controller.views);
    viewcalls::setEnvelopeButtons(
        controller.views,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    controller.document.setPath(documentFile.getFullPathName());

    viewcalls::setThirdTabCaption(controller.views, TRANS("tab_Signatures"));
    controller.emptyLists();
    viewcalls::setActivity(controller.views, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(controller.views, "[" + controller.getDisplayName() + "]");

    if (converted)
    {
        file.deleteFile();
        // Every ".kvx" in the document path is replaced, case-sensitively; a path without it is
        // shown unchanged.
        viewcalls::setTitlePath(controller.views, documentFile.getFullPathName().replace(".kvx", ".A.pdf"));
        viewcalls::setDocInfo(controller.views,
                              TRANS("converted from MS-Office: ") + viewcalls::getTitlePath(controller.views));
    }
    else
        viewcalls::setDocInfo(controller.views, TRANS("imported from: ") + file.getFullPathName());

    viewcalls::setDocButtons(controller.views,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setImportButtonState(controller.views, true);
    viewcalls::setTabStates(controller.views, -1, 2, -1, -1);

    controller.document.setUnsaved(true);
    controller.document.setPreparing(true);
    // Whether the holder is invited and counted as last signatory follows from whether the
    // imported content is shown as PDF or text.
    const bool signable = viewcalls::hasPdfContent(controller.views) || viewcalls::hasTextContent(controller.views);
    controller.document.setInvited(signable);
    controller.document.setLastSignatory(signable);
}

void ContentFiles::editNewText()
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewcalls::setTitlePath(controller.views, {});
    // Unlike an import, the new text document has no path until saved, and the holder is always
    // invited and last signatory.
    controller.document.setCopy(nullptr);
    controller.document.setUnsaved(true);
    controller.document.setInvited(true);
    controller.document.setLastSignatory(true);
    controller.document.setPreparing(true);
    viewcalls::setTabStates(controller.views, -1, 2, -1, -1);
    viewcalls::clearEnvelope(controller.views);
    controller.document.setPath({});
    viewcalls::setEnvelopeButtons(
        controller.views,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    viewcalls::setThirdTabCaption(controller.views, TRANS("tab_Signatures"));
    controller.emptyLists();
    viewcalls::setActivity(controller.views, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(controller.views, "[" + controller.getDisplayName() + "]");
    controller.document.setContent({});
    // Shows empty text; the true flag is passed as the view expects for a new text.
    viewcalls::showText(controller.views, {}, true);
    viewcalls::setDocButtons(controller.views,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setDocInfo(controller.views, TRANS("New Plain Text Document"));
}

void ContentFiles::exportContent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto titlePath = viewcalls::getTitlePath(controller.views);
    // Without a title path there is nothing to name the export after, so nothing happens.
    if (titlePath.isEmpty())
        return;
    juce::String pattern;
    bool text = false;
    // Text takes precedence over PDF; other named content keeps the title path's own extension,
    // and without any content nothing is exported.
    if (viewcalls::hasTextContent(controller.views))
    {
        pattern = "*.txt";
        text = true;
    }
    else if (viewcalls::hasPdfContent(controller.views))
        pattern = "*.pdf";
    else if (viewcalls::getContentName(controller.views).isNotEmpty())
        pattern = "*" + juce::File(titlePath).getFileExtension();
    else
        return;

    const auto chosen = framedfilechooser::chooseFileToSave(TRANS("Save the document's content to a file"),
                                                            juce::File(titlePath), pattern);
    // A default-constructed file means the save chooser was cancelled.
    if (chosen == juce::File())
        return;
    const auto content = viewcalls::getContentBytes(controller.views);
    // The bytes taken from the view are kept in the document even if the write below fails.
    controller.document.setContent(content);
    try
    {
        // Only text content gets the three-byte prefix; PDF and other content are written exactly
        // as taken.
        kvutils::writeBinaryFile(chosen.getFullPathName().toStdString(),
                                 text ? std::string("\xEF\xBB\xBF") + content : content);
    }
    catch (const std::exception& failure)
    {
        // The first placeholder takes the file path and the second the cause; the document info
        // line is left unchanged on failure.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("UNABLE to save Document, I/O ERROR"),
                                               TRANS("File [%s] failed to open for writing : %s")
                                                   .replaceFirstOccurrenceOf("%s", chosen.getFullPathName())
                                                   .replaceFirstOccurrenceOf("%s", showncause::of(failure)),
                                               "OK");
        return;
    }
    viewcalls::setDocInfo(controller.views,
                          TRANS("Exported to: ") + chosen.getFullPathName() + " (" + sizeText(content.size()) + ")");
}
