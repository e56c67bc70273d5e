// Importing files into the Document view: text files with their decoding
// and loss warning, other files as attachments, PDFs converted to PDF/A by
// the real converter, and every failure with its alert.

#include "tests/platform/pdf/SanitizerOptions.inc"
#include "tests/views/document/DocumentTestSupport.h"
#include "views/document/FileRendering.h"
#include "views/document/KvDocView.h"
#include "views/document/PdfRendering.h"
#include "views/document/TextRendering.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Each test gets a visible window around a KvDocView, with a scratch folder as working directory,
// so the relative paths given to importFile resolve inside that folder.
class KvDocViewImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 0 asks for no title-bar buttons.
        window = std::make_unique<juce::DocumentWindow>("import", juce::Colours::white, 0);
        window->setUsingNativeTitleBar(false);
        view = new KvDocView(nullptr);
        // The window owns the view and deletes it when reset, so the raw view pointer is only
        // valid until TearDown.
        window->setContentOwned(view, true);
        window->setVisible(true);
    }

    void TearDown() override
    {
        // Any alert still open, or still on its way, is closed before the window and the view go.
        catcher.settle();
        window.reset();
    }

    juce::String shownText()
    {
        // The viewport's viewed component is whatever rendering is current; anything but a
        // TextRendering gives "<not text>", which no expected text equals.
        auto* rendering = dynamic_cast<TextRendering*>(
            doctest::findChild<juce::Viewport>(*view, "main_viewport")->getViewedComponent());
        return rendering != nullptr ? rendering->getText() : juce::String("<not text>");
    }

    bool exportEnabled() { return doctest::findChild<juce::Button>(*view, "exportButton")->isEnabled(); }
    juce::String title() { return doctest::findChild<juce::TextEditor>(*view, "doc_title")->getText(); }

    // Declared before the catcher and the window, the folder is the working directory before the
    // view exists and is restored and deleted only after the other members are gone.
    doctest::ScratchFolder scratch { "import" };
    doctest::AlertCatcher catcher;
    std::unique_ptr<juce::DocumentWindow> window;
    KvDocView* view = nullptr;
};

TEST_F(KvDocViewImportTest, TextFileIsShownReadOnlyUnderItsFullPath)
{
    // What is shown and stored lacks the first three bytes written, while the CR LF, the final
    // newline and the two-byte letter are kept.
    scratch.write("notes/Memo.TXT", "\xef\xbb\xbfSalut \xc3\xa0 tous\r\nline two\n");
    view->importFile("notes/Memo.TXT");
    catcher.settle();
    EXPECT_TRUE(catcher.alerts.empty());
    ASSERT_TRUE(view->hasTextContent());
    EXPECT_EQ(shownText(), juce::String::fromUTF8("Salut \xc3\xa0 tous\r\nline two\n"));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(exportEnabled());
    // The title keeps the relative path as given, while the source name is resolved to the full
    // path and the content name is the file name alone.
    EXPECT_EQ(title(), "notes/Memo.TXT");
    EXPECT_EQ(view->getSourceFileName(), scratch.file("notes/Memo.TXT").getFullPathName());
    EXPECT_EQ(view->getContentName(), "Memo.TXT");
    EXPECT_EQ(view->getContentBytes(), "Salut \xc3\xa0 tous\r\nline two\n");
    guitest::saveSnapshot(*window, "document_import_text");
}

TEST_F(KvDocViewImportTest, LossWarningFollowsTheCharacterThreshold)
{
    // Two lead bytes, then each letter followed by a zero byte: n characters take 2 + 2n bytes, so
    // 49 characters make the 100 bytes of "utf16-100.txt" and 4 make the 10 bytes of
    // "utf16-10.txt".
    auto utf16 = [](int characters)
    {
        std::string bytes = "\xff\xfe";
        for (int index = 0; index < characters; ++index)
            bytes += std::string { static_cast<char>('a' + index % 26), '\0' };
        return bytes;
    };
    // A zero byte at index 9 of 100 ends the text there: 9 characters are shown, and the warning
    // sets them against 100 raw bytes.
    std::string zeroAtTen(100, 'k');
    zeroAtTen[9] = '\0';
    const struct
    {
        const char* name;
        std::string bytes;
        bool warned;
        int characters;
    } cases[] = {
        { "utf16-100.txt", utf16(49), false, 49 },
        { "utf16-10.txt", utf16(4), true, 4 },
        { "zero.txt", zeroAtTen, true, 9 },
        { "one.txt", "x", false, 1 },
    };
    for (const auto& entry : cases)
    {
        const auto file = scratch.write(entry.name, entry.bytes);
        // Cleared for each case, so the count checks only the alerts of this import.
        catcher.alerts.clear();
        view->importFile(entry.name);
        catcher.settle();
        // Here 49 characters from 100 bytes and 1 from 1 byte pass silently, while 4 from 10 bytes
        // and 9 from 100 bytes bring exactly one warning; the text is shown either way.
        ASSERT_EQ(catcher.alerts.size(), entry.warned ? 1u : 0u) << entry.name;
        EXPECT_TRUE(view->hasTextContent());
        EXPECT_EQ(shownText().length(), entry.characters) << entry.name;
        EXPECT_TRUE(exportEnabled()) << "showing the text enables export again";
        if (entry.warned)
        {
            EXPECT_EQ(catcher.alerts[0].title, "Warning: possible loss");
            EXPECT_EQ(catcher.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
            // The raw byte count in the message is the file size, lead bytes included.
            EXPECT_EQ(catcher.alerts[0].message,
                      "Text File [" + file.getFullPathName() +
                          "] incomplete read, null's, or too many non-printable characters!\nOnly [" +
                          juce::String(entry.characters) + "] characters (multibyte) extracted from [" +
                          juce::String(static_cast<int>(entry.bytes.size())) + "] raw bytes");
        }
    }
}

// A failed import says why and leaves what was shown, its name and the export button as they were.
TEST_F(KvDocViewImportTest, FailedImportsKeepTheShownContentItsNameAndState)
{
    const auto earlier = scratch.write("earlier.txt", "earlier content");
    // Full path given, so this import does not depend on the working directory; its title, source
    // and export state are the baseline each failure must keep.
    ASSERT_TRUE(view->importFile(earlier.getFullPathName()));
    const auto earlierTitle = title();
    const auto earlierSource = view->getSourceFileName();
    ASSERT_TRUE(exportEnabled());

    const auto empty = scratch.write("empty.txt", "");
    scratch.write("empty.bin", "");
    scratch.file("folder.txt").createDirectory();
    // Larger than a document can carry, without taking the disk: a sparse file.
    const auto huge = scratch.file("huge.bin");
    {
        // The scope closes the stream, so the empty file exists and is closed before it is grown.
        juce::FileOutputStream stream(huge);
        ASSERT_TRUE(stream.openedOk());
    }
    // truncate grows the file to 2^32 + 10 = 4294967306 bytes without writing data; the expected
    // message sets that against 4294967295, which is 2^32 - 1.
    ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), (off_t(1) << 32) + 10), 0);

    // A missing path and a folder named like a text file give the same message, quoting the path
    // as given and the working directory; an empty text file is named by full path, and an empty
    // other file fails with the same read message FileRendering shows.
    const struct
    {
        const char* path;
        juce::String title;
        juce::String message;
    } rows[] = {
        { "nowhere/missing.txt", "Error",
          "File [nowhere/missing.txt] does not exist\n(work dir:" +
              juce::File::getCurrentWorkingDirectory().getFullPathName() + ")" },
        { "empty.txt", "Error", "Text File [" + empty.getFullPathName() + "] is empty" },
        { "folder.txt", "Error",
          "File [folder.txt] does not exist\n(work dir:" + juce::File::getCurrentWorkingDirectory().getFullPathName() +
              ")" },
        { "empty.bin", "Error", "Failed to read the file: " + scratch.file("empty.bin").getFullPathName() + "\n" },
        { "huge.bin", "Error",
          "File [" + huge.getFullPathName() +
              "] is too large: [4294967306] bytes where at most [4294967295] can be held" },
        { "absent.bin", "Error",
          "File [absent.bin] does not exist\n(work dir:" + juce::File::getCurrentWorkingDirectory().getFullPathName() +
              ")" },
    };
    // Running count: each failed import must add exactly one alert.
    std::size_t alerts = 0;
    for (const auto& row : rows)
    {
        EXPECT_FALSE(view->importFile(row.path)) << row.path;
        catcher.settle();
        ASSERT_EQ(catcher.alerts.size(), ++alerts) << row.path;
        EXPECT_EQ(catcher.alerts.back().title, row.title) << row.path;
        EXPECT_EQ(catcher.alerts.back().message, row.message) << row.path;
        // Checked on every row: the earlier text stays in the viewport and in the content bytes.
        EXPECT_EQ(shownText(), "earlier content") << row.path;
        EXPECT_EQ(view->getContentBytes(), "earlier content") << row.path;
        // No attachment rendering is left behind, not even for empty.bin, whose read was tried.
        EXPECT_EQ(view->getFileRendering(), nullptr) << row.path;
        EXPECT_EQ(title(), earlierTitle) << row.path;
        EXPECT_EQ(view->getSourceFileName(), earlierSource) << row.path;
        EXPECT_TRUE(exportEnabled()) << row.path;
    }
}

TEST_F(KvDocViewImportTest, OtherFilesAreAttachedWhateverTheirKind)
{
    // 504 bytes starting with a zero-free header and then control bytes, written under every name
    // in the loop.
    const std::string bytes = std::string("PK\x03\x04", 4) + std::string(500, '\x01');
    // The names show that "txt" inside a name, an executable extension and an office extension all
    // lead to an attachment alike.
    for (const char* name : { "archive.txt.bak", "tool.exe", "slides.PPTX" })
    {
        scratch.write(name, bytes);
        view->importFile(name);
        // ASSERT because the rendering is dereferenced after the loop.
        ASSERT_NE(view->getFileRendering(), nullptr) << name;
        EXPECT_FALSE(view->hasTextContent());
        EXPECT_EQ(view->getContentBytes(), bytes);
        EXPECT_EQ(view->getContentName(), name);
        EXPECT_EQ(view->getSourceFileName(), scratch.file(name).getFullPathName());
        EXPECT_TRUE(exportEnabled());
    }
    // After the loop the attachment is slides.PPTX, which gets icon 2, as "slides.pptx" does in
    // the FileRendering tests.
    EXPECT_EQ(view->getFileRendering()->getIconIndex(), 2);
    guitest::saveSnapshot(*window, "document_import_file");
}

TEST_F(KvDocViewImportTest, PdfIsConvertedAndShownUnderItsPdfAName)
{
    // The folder name also ends in ".pdf", and the file's extension is upper case.
    scratch.write("Contracts.pdf/Offer.PDF", doctest::makePdf(2));
    view->importFile("Contracts.pdf/Offer.PDF");
    catcher.settle();
    // Any alert during conversion fails the test, with its title and message.
    for (const auto& alert : catcher.alerts)
        ADD_FAILURE() << alert.title << ": " << alert.message;
    ASSERT_TRUE(view->hasPdfContent());
    // Every ".pdf" ending, whatever its case, in the folder as well as the file, becomes ".A.pdf",
    // and both title and source show the full path.
    const auto expected = scratch.folder.getFullPathName() + "/Contracts.A.pdf/Offer.A.pdf";
    EXPECT_EQ(title(), expected);
    EXPECT_EQ(view->getSourceFileName(), expected);
    EXPECT_EQ(view->getPdfRendering()->getNumPages(), 2);
    EXPECT_TRUE(exportEnabled());
    EXPECT_EQ(doctest::findChild<juce::ComboBox>(*view, "pageCombo")->getNumItems(), 2);
    const auto content = view->getContentBytes();
    EXPECT_EQ(content.compare(0, 5, "%PDF-"), 0);
    // The content held is the converter's output, not the makePdf bytes written to disk.
    EXPECT_NE(content, doctest::makePdf(2)) << "the PDF/A replaces the source bytes";
    EXPECT_FALSE(scratch.file("Contracts.A.pdf").exists()) << "no PDF/A file is written";
    // Settled again so anything posted while the checks ran is delivered and any alert closed
    // before the snapshot.
    catcher.settle();
    guitest::saveSnapshot(*window, "document_import_pdf");
}

TEST_F(KvDocViewImportTest, PdfFailuresAreReportedAndKeepTheEarlierContentAndName)
{
    // false shows the text read-only, as in the NamesOfTheContent test where true makes it
    // editable.
    view->showText("earlier content", false);
    view->importFile("missing.pdf");
    catcher.settle();
    ASSERT_EQ(catcher.alerts.size(), 1u);
    EXPECT_EQ(catcher.alerts[0].title, "PDF File Read Error");
    // A missing PDF is named by its full path, unlike the general missing-file message, which
    // quotes the path as given.
    EXPECT_EQ(catcher.alerts[0].message, "PDF File [" + scratch.file("missing.pdf").getFullPathName() +
                                             "] does not exist or is not a regular file");
    EXPECT_EQ(shownText(), "earlier content");

    // A conversion without output leaves the earlier content, its name and its export.
    const auto earlier = scratch.write("earlier.txt", "earlier content");
    ASSERT_TRUE(view->importFile(earlier.getFullPathName()));
    const auto earlierTitle = title();
    // The header marker is right but nothing after it is PDF, so the conversion gives no output.
    scratch.write("broken.pdf", "%PDF-1.4\nthis is no PDF at all\n");
    // importFile returns false, and the warning below ends by saying loading was aborted.
    EXPECT_FALSE(view->importFile("broken.pdf"));
    catcher.settle();
    ASSERT_EQ(catcher.alerts.size(), 2u);
    EXPECT_EQ(catcher.alerts[1].title, "PDF to PDF/A Conversion Errors");
    EXPECT_EQ(catcher.alerts[1].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE(catcher.alerts[1].message.endsWith(
        "\nA PDF/A cannot be reliably generated from the source PDF.\nDocument loading aborted!"));
    EXPECT_EQ(shownText(), "earlier content");
    EXPECT_TRUE(exportEnabled());
    EXPECT_EQ(title(), earlierTitle);
    EXPECT_EQ(view->getSourceFileName(), earlier.getFullPathName());
    // The report lands in the scratch folder because it is the working directory, and the alert
    // names its full path.
    EXPECT_TRUE(scratch.file(".A.log").existsAsFile()) << "the converter's report goes to the working directory";
    EXPECT_TRUE(catcher.alerts[1].message.contains(scratch.file(".A.log").getFullPathName()));
}

} // namespace
