/*
 * Brings content into the program and takes it out again. browse lets the holder pick a file, then
 * hands a .kvx to the controller or passes a PDF or text to importFile. importFile and editNewText
 * each start a new document under preparation: they clear the OpenDocument's text, content and
 * copy, empty the envelope and the controller's lists, and set the Document view's buttons and
 * info line. exportContent writes what the Document view holds to a file the holder picks, and the
 * folder field carries the last chosen folder to the next browse.
 */
#include "app/control/document/ContentFiles.h"

#include "app/control/common/DispatchRules.h"
#include "app/control/common/FramedFileChooser.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ShownViews.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/control/document/OpenDocument.h"
#include "model/base/BinaryFile.h"

#include <exception>

namespace
{
const char* const envelopeTip = "Wrap the present content into a new Kavro Document";
const char* const abortTip = "Forget latest changes and start afresh";
} // namespace

ContentFiles::ContentFiles(OpenDocument& shownDocument, ShownViews& shownViews, Controller& owner)
    : document(shownDocument), views(shownViews), controller(owner)
{
    // The usual documents folder of the holders' machines; elsewhere the working directory.
    const juce::String preferred("C:\\kavro\\myDocuments");
    // The preferred folder is used only when JUCE reads it as absolute and it exists as a
    // directory; otherwise the chooser starts in the working directory.
    folder = juce::File::isAbsolutePath(preferred) && juce::File(preferred).isDirectory()
                 ? preferred
                 : juce::File::getCurrentWorkingDirectory().getFullPathName();
}

// The shifts round down: 1536 bytes gives "1 K" and 5000000 gives "4 M". The tests are strict, so
// exactly 1024 bytes shows as "1024 B".
juce::String ContentFiles::sizeText(std::size_t size)
{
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
    if (path.isEmpty() || !chosen.existsAsFile())
        return;
    // The folder is remembered before the extension is checked, so even a choice that is then
    // ignored moves the next browse's starting point.
    folder = chosen.getParentDirectory().getFullPathName();
    const auto upper = path.toUpperCase();
    // Comparing the upper-cased path makes the test case-blind; any type other than .pdf, .txt or
    // .kvx returns without a word.
    const bool content = upper.endsWith(".PDF") || upper.endsWith(".TXT");
    if (!content && !upper.endsWith(".KVX"))
        return;
    // This may ask the holder about unsaved changes; false leaves the open document and its work
    // as they were.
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
    // The path goes through commandPath and then resolve, so a relative path lands under the
    // working directory. An empty result, a missing file or a zero-byte file gets a blocking
    // warning, and nothing changes.
    if (trimmed.isEmpty() || !file.existsAsFile() || file.getSize() < 1)
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS("Invalid File / Path"),
                                          TRANS("This path is not a file or an empty file :\n") + path, "OK");
        return;
    }
    // "~~_report.pdf" in /x gives /x/report.kvx; when that exists, a free sibling name is taken
    // instead.
    auto documentFile = documentfilenames::importedDocumentFile(file);
    // Another document already named so keeps its file.
    if (documentFile.exists())
        documentFile = documentFile.getNonexistentSibling(false);
    // A leading "~~_" marks content converted from an Office file; that file is deleted once its
    // content is in the view.
    const bool converted = file.getFileName().startsWith("~~_");

    // The open document stays whole, file and all, unless the content was taken.
    if (!viewcalls::importIntoDocView(views, file.getFullPathName()))
        return;

    // The old document is dropped only here, after the view took the file: text, content and copy
    // are cleared before the new path is set.
    document.setText({});
    document.setContent({});
    document.setCopy(nullptr);
    viewcalls::clearEnvelope(views);
    viewcalls::setEnvelopeButtons(
        views,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    document.setPath(documentFile.getFullPathName());

    viewcalls::setThirdTabCaption(views, TRANS("tab_Signatures"));
    controller.emptyLists();
    viewcalls::setActivity(views, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(views, "[" + controller.getDisplayName() + "]");

    if (converted)
    {
        file.deleteFile();
        // The title names the converted PDF: /x/report.kvx shows as /x/report.A.pdf.
        viewcalls::setTitlePath(views, documentFile.getFullPathName().replace(".kvx", ".A.pdf"));
        viewcalls::setDocInfo(views, TRANS("converted from MS-Office: ") + viewcalls::getTitlePath(views));
    }
    else
        viewcalls::setDocInfo(views, TRANS("imported from: ") + file.getFullPathName());

    viewcalls::setDocButtons(views,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setImportButtonState(views, true);
    viewcalls::setTabStates(views, -1, 2, -1, -1);

    document.setUnsaved(true);
    document.setPreparing(true);
    // The holder counts as invited and as last signatory only when the view actually holds PDF or
    // text after the import.
    const bool signable = viewcalls::hasPdfContent(views) || viewcalls::hasTextContent(views);
    document.setInvited(signable);
    document.setLastSignatory(signable);
}

void ContentFiles::editNewText()
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewcalls::setTitlePath(views, {});
    // The same reset as importFile without a file: path and title are cleared, and the view gets
    // an empty editable text. The flags are set true at once because the content is always text.
    document.setCopy(nullptr);
    document.setUnsaved(true);
    document.setInvited(true);
    document.setLastSignatory(true);
    document.setPreparing(true);
    viewcalls::setTabStates(views, -1, 2, -1, -1);
    viewcalls::clearEnvelope(views);
    document.setPath({});
    viewcalls::setEnvelopeButtons(
        views,
        { { "av_Seal" }, { 0 }, { TRANS("Requires reference, subject and minimum 1 recipient before Sealing") } });
    viewcalls::setThirdTabCaption(views, TRANS("tab_Signatures"));
    controller.emptyLists();
    viewcalls::setActivity(views, TRANS("There are no items to display"));
    viewcalls::setSignatureInfo(views, "[" + controller.getDisplayName() + "]");
    document.setContent({});
    viewcalls::showText(views, {}, true);
    viewcalls::setDocButtons(views,
                             { { "av_Envelope", "av_Abort" }, { 1, 1 }, { TRANS(envelopeTip), TRANS(abortTip) } });
    viewcalls::setDocInfo(views, TRANS("New Plain Text Document"));
}

void ContentFiles::exportContent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto titlePath = viewcalls::getTitlePath(views);
    if (titlePath.isEmpty())
        return;
    juce::String pattern;
    bool text = false;
    // Text is checked before PDF. Other named content is saved with the title's extension, and no
    // content at all returns quietly.
    if (viewcalls::hasTextContent(views))
    {
        pattern = "*.txt";
        text = true;
    }
    else if (viewcalls::hasPdfContent(views))
        pattern = "*.pdf";
    else if (viewcalls::getContentName(views).isNotEmpty())
        pattern = "*" + juce::File(titlePath).getFileExtension();
    else
        return;

    const auto chosen = framedfilechooser::chooseFileToSave(TRANS("Save the document's content to a file"),
                                                            juce::File(titlePath), pattern);
    if (chosen == juce::File())
        return;
    const auto content = viewcalls::getContentBytes(views);
    // The bytes are stored on the document before the write, so they stay there even if the write
    // fails.
    document.setContent(content);
    try
    {
        // Text gets the UTF-8 byte order mark in front; any other content is written byte for
        // byte.
        kvutils::writeBinaryFile(chosen.getFullPathName().toStdString(),
                                 text ? std::string("\xEF\xBB\xBF") + content : content);
    }
    catch (const std::exception& failure)
    {
        // The two %s are filled in order, the path first and then the cause.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("UNABLE to save Document, I/O ERROR"),
                                               TRANS("File [%s] failed to open for writing : %s")
                                                   .replaceFirstOccurrenceOf("%s", chosen.getFullPathName())
                                                   .replaceFirstOccurrenceOf("%s", showncause::of(failure)),
                                               "OK");
        return;
    }
    viewcalls::setDocInfo(views,
                          TRANS("Exported to: ") + chosen.getFullPathName() + " (" + sizeText(content.size()) + ")");
}
