// Importing a file as the content of a new document: a PDF is converted to
// PDF/A in memory and shown page by page, a .txt file is decoded and shown as
// text, anything else is shown as an attached file. An import that fails says
// why and leaves the content, its name and the export button as they were.

#include "views/document/KvDocView.h"

#include "app/pdf/PdfDocument.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "views/document/FileRendering.h"
#include "views/document/PdfRendering.h"
#include "views/document/TextRendering.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

namespace
{
// Relative paths resolve against the working directory; absolute ones stay as they are.
juce::File resolve(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Runs a modal loop and returns only after the user dismisses the box.
void waitForAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox(icon, title, message, TRANS("OK"));
}

// Returns at once; used where the function either goes on or returns right after.
void alertWithoutWaiting(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync(icon, title, message, TRANS("OK"), nullptr);
}

// Every ".pdf", compared ignoring case, becomes ".A.pdf".
juce::String pdfANameOf(const juce::String& fullPath)
{
    juce::String result;
    int from = 0;
    // "/w/Scan.PDF" becomes "/w/Scan.A.pdf"; matches inside directory names change too, so
    // "/w/x.pdfs/a.pdf" becomes "/w/x.A.pdfs/a.A.pdf".
    for (int found = fullPath.indexOfIgnoreCase(from, ".pdf"); found >= 0;
         found = fullPath.indexOfIgnoreCase(from, ".pdf"))
    {
        result << fullPath.substring(from, found) << ".A.pdf";
        from = found + 4;
    }
    return result + fullPath.substring(from);
}
} // namespace

bool KvDocView::importFile(const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto lowerPath = path.toLowerCase();
    if (lowerPath.endsWith(".pdf"))
        return loadPdf(path);
    if (lowerPath.endsWith(".txt"))
        return loadText(path);
    return loadOtherFile(path);
}

bool KvDocView::reportMissingFile(const juce::String& path)
{
    const auto file = resolve(path);
    // Returns true only after telling the user, so callers can write "|| reportMissingFile(path)"
    // and return false.
    if (file.existsAsFile())
        return false;
    waitForAlert(juce::MessageBoxIconType::InfoIcon, "Error",
                 TRANS("File [") + path + TRANS("] does not exist\n(work dir:") +
                     juce::File::getCurrentWorkingDirectory().getFullPathName() + ")");
    return true;
}

bool KvDocView::loadPdf(const juce::String& path)
{
    if (path.isEmpty())
        return false;
    juce::String fullPath = resolve(path).getFullPathName();
    auto document = std::make_unique<kvpdf::PdfDocument>(fullPath);
    // loadPdf does not call reportMissingFile; a failed open shows up here as a nonzero error
    // code, before the view is touched.
    if (document->getLastErrorCode() != 0)
    {
        waitForAlert(juce::MessageBoxIconType::WarningIcon, TRANS("PDF File Read Error"), document->getLastError());
        return false;
    }

    const auto pdfAName = pdfANameOf(fullPath);
    auto workFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();
    // Adds the separator only when it is missing: "/w" gives "/w/.A.log", while "/" gives
    // "/.A.log".
    if (!workFolder.endsWith(juce::File::getSeparatorString()))
        workFolder += juce::File::getSeparatorString();
    const juce::String reportPath = workFolder + ".A.log";
    const juce::String noOutputFile;

    const auto converted = document->convertToPdfA(reportPath, noOutputFile);
    // Null or empty converted bytes abort the import; the alert does not wait, and the view keeps
    // what it showed.
    if (converted == nullptr || converted->empty())
    {
        alertWithoutWaiting(juce::MessageBoxIconType::WarningIcon, TRANS("PDF to PDF/A Conversion Errors"),
                            document->getLastError() + "\n" +
                                TRANS("A PDF/A cannot be reliably generated from the source PDF.\nDocument loading "
                                      "aborted!"));
        return false;
    }

    // A PDF/A that the renderer cannot open is reported like unreadable content.
    int pageCount = 0;
    try
    {
        // setCurrentPage is inside the try as well, so a failure in either call leaves the view
        // unchanged.
        pageCount = document->getPageCount();
        document->setCurrentPage(1);
    }
    catch (const std::exception& failure)
    {
        waitForAlert(juce::MessageBoxIconType::WarningIcon, TRANS("PDF Content Load Error"),
                     juce::String::fromUTF8(failure.what()));
        return false;
    }

    // From here on, the title and the recorded path name the PDF/A form, for example
    // "/w/Scan.A.pdf".
    fullPath = pdfAName;
    // A nonzero code after a successful conversion means issues to check rather than a failure:
    // the user is told without waiting, and loading goes on.
    if (document->getLastErrorCode() != 0)
        alertWithoutWaiting(juce::MessageBoxIconType::InfoIcon, TRANS("PDF to PDF/A Conversion Issues"),
                            document->getLastError() + "\n" +
                                TRANS("Please double check the displayed PDF/A for possible alterations.\nLoading "
                                      "continues ..."));

    // installPdfRendering leaves the title to its caller, so setTitlePath follows it.
    installPdfRendering(std::move(document), pageCount);
    setTitlePath(fullPath);
    docTitle.setText(fullPath, juce::dontSendNotification);
    relayout();
    return true;
}

bool KvDocView::loadText(const juce::String& path)
{
    if (path.isEmpty() || reportMissingFile(path))
        return false;
    const auto file = resolve(path);
    const auto fullPath = file.getFullPathName().toStdString();

    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
    {
        const auto reason = stream.getStatus().getErrorMessage().toStdString();
        waitForAlert(juce::MessageBoxIconType::InfoIcon, "Error",
                     fromUtf8(kvutils::format(TRANS("Text File [%s] cannot open, due to: %s").toRawUTF8(),
                                              fullPath.c_str(), reason.c_str())));
        return false;
    }
    // A zero length rejects an empty file before any reading.
    const auto byteLength = stream.getTotalLength();
    if (byteLength <= 0)
    {
        waitForAlert(juce::MessageBoxIconType::InfoIcon, "Error",
                     fromUtf8(kvutils::format(TRANS("Text File [%s] is empty").toRawUTF8(), fullPath.c_str())));
        return false;
    }
    if (std::uint64_t(byteLength) > kvutils::largestDocumentBytes)
    {
        waitForAlert(juce::MessageBoxIconType::InfoIcon, "Error", FileRendering::tooLargeText(fullPath, byteLength));
        return false;
    }

    // The framework's reader: a UTF-16 byte-order mark selects UTF-16, a UTF-8
    // one is skipped, a zero character ends the text.
    const auto text = stream.readEntireStreamAsString();
    const int characterCount = text.length();
    // Fewer characters than 49% of the byte count suggests loss: 1000 bytes give a threshold of
    // 490, and a UTF-16 file of 1000 bytes with its mark decodes to 499 characters, just enough to
    // pass.
    const auto threshold = static_cast<long long>(std::llrint(static_cast<float>(byteLength) * 0.49f));
    if (characterCount < threshold)
    {
        // The warning does not stop the import; the decoded text is still shown.
        waitForAlert(juce::MessageBoxIconType::WarningIcon, "Warning: possible loss",
                     fromUtf8(kvutils::format(TRANS("Text File [%s] incomplete read, null's, or too many "
                                                    "non-printable characters!\nOnly [%d] characters (multibyte) "
                                                    "extracted from [%d] raw bytes")
                                                  .replace("%d", "%lld")
                                                  .toRawUTF8(),
                                              fullPath.c_str(), static_cast<long long>(characterCount),
                                              static_cast<long long>(byteLength))));
        exportButton.setEnabled(false);
    }
    // showText resets the title path, so the full path is set after it, while the title line shows
    // the path as typed.
    showText(text.toStdString(), false);
    setTitlePath(file.getFullPathName());
    docTitle.setText(path, juce::dontSendNotification);
    return true;
}

bool KvDocView::loadOtherFile(const juce::String& path)
{
    if (path.isEmpty() || reportMissingFile(path))
        return false;
    const auto file = resolve(path);
    // The rendering is loaded before it is installed, so a failed load leaves the current content
    // untouched and the unique_ptr deletes the unused rendering.
    auto rendering = std::make_unique<FileRendering>(controller);
    if (!rendering->loadFile(file))
    {
        waitForAlert(juce::MessageBoxIconType::InfoIcon, "Error", rendering->getFailure());
        return false;
    }
    installRendering(rendering.get());
    // Released only after installRendering, which clears fileRendering and passes ownership to the
    // viewport.
    fileRendering = rendering.release();

    exportButton.setEnabled(true);
    setPageControlsVisible(false);
    setTitlePath(file.getFullPathName());
    docTitle.setText(path, juce::dontSendNotification);
    relayout();
    return true;
}
