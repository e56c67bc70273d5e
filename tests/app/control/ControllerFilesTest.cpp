// Reading and writing document files, and opening a document through the
// card and fingerprint gate with the emulated reader presenting the finger.

#include "app/control/GatedOperations.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/document/DocumentFileNames.h"
#include "model/document/Tarnil.h"
#include "model/items/BinaryItem.h"
#include "services/interfaces/ISignerSupportService.h"
#include "services/parser/DocumentCopy.h"
#include "tests/app/control/ControllerTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using controllertest::ControllerFixture;
using controllertest::DialogClicker;

// The plaintext placed in every document this fixture writes; the gated Open test expects to get
// exactly these bytes back once the document is decrypted.
const std::string content = "Contract text: both parties agree.";

// Adds one helper to the shared controller fixture, which makes and saves a document for the
// identified holder so that tests can load, open or alter real document bytes.
class ControllerFilesTest : public ControllerFixture
{
protected:
    /** A new document for the holder around the content, written to a file of the fixture's folder. */
    juce::File writeNewDocument(AppController& controller, const juce::String& name)
    {
        // The same pre-submission id is used for every document written here, so two documents
        // differ only in what createDocument puts into them.
        std::string preSubmissionId = "00000000000026A7";
        const auto document = controller.services.signer->createDocument(content, preSubmissionId, true, u"Editor",
                                                                         u"Subject", u"C01-contract", u"REF-7", u"");
        const auto file = folder.getChildFile(name);
        // Text goes in before the path, and write runs only once both are set; write refuses a
        // missing path or fewer than 10 bytes.
        controller.document.setText(document);
        controller.document.setPath(file.getFullPathName());
        // EXPECT rather than ASSERT, so the file is still handed back and the calling test reports
        // its own failure.
        EXPECT_TRUE(controller.document.write());
        return file;
    }
};

// A text too short to be a document is not written, and the holder is told why, with the file's name.
TEST_F(ControllerFilesTest, WriteNeedsAPathAndTenBytes)
{
    auto& controller = makeController();
    // Ten bytes are enough, but no path is set yet, so this refusal comes from the missing path
    // alone.
    controller.document.setText("0123456789");
    EXPECT_FALSE(controller.document.write());
    const auto file = folder.getChildFile("short.kvx");
    controller.document.setPath(file.getFullPathName());
    // Nine bytes with a valid path: 9 is below the 10-byte minimum, so nothing is created on disk.
    controller.document.setText("012345678");
    EXPECT_FALSE(controller.document.write());
    EXPECT_FALSE(file.exists());
    // Looks for an alert that carries the title, the file's full path and the reason together;
    // each part alone could come from some other alert.
    const auto told = [&file]
    {
        for (auto* alert : controllertest::alertWindows())
            if (alert->getName() == "UNABLE to save Document" &&
                alert->getDescription().contains(file.getFullPathName()) &&
                alert->getDescription().contains("fewer than 10 bytes"))
                return true;
        return false;
    };
    // Alerts arrive through the message loop, so the loop is pumped until one matches or the limit
    // runs out. On failure the titles that did appear are printed.
    EXPECT_TRUE(guitest::pumpMessagesUntil(told, 30000)) << alertTitles().joinIntoString(", ");
}

TEST_F(ControllerFilesTest, WriteReplacesALongerFileWhole)
{
    auto& controller = makeController();
    const auto file = folder.getChildFile("doc.kvx");
    // A 500-byte file is already there, so a write that only overwrote the start would leave 488
    // trailing x's behind.
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("x", 500)));
    controller.document.setPath(file.getFullPathName());
    controller.document.setText("0123456789AB");
    EXPECT_TRUE(controller.document.write());
    // The file must hold exactly the 12 new bytes, which shows it was truncated and not just
    // overwritten in place.
    EXPECT_EQ(file.loadFileAsString(), "0123456789AB");
    EXPECT_FALSE(controller.document.isUnsaved());
}

TEST_F(ControllerFilesTest, FailedWriteKeepsTheUnsavedFlagAndTellsWhy)
{
    auto& controller = makeController();
    // The edit click marks the document unsaved, which the next line checks before the failing
    // write.
    controller.actionListenerCallback(actionmessage::make("CLICK", "av_Edit"));
    ASSERT_TRUE(controller.document.isUnsaved());
    // The parent folder "missing" does not exist, so the write fails with an I/O error, not a
    // length error.
    controller.document.setPath(folder.getChildFile("missing/doc.kvx").getFullPathName());
    controller.document.setText("0123456789AB");
    EXPECT_FALSE(controller.document.write());
    EXPECT_TRUE(controller.document.isUnsaved());
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([] { return alertTitles().contains("UNABLE to save Document, I/O ERROR"); }, 30000));
}

// A fetched copy takes the first of its names where nothing stands, in a shared sticky folder too: another
// user's file open to all, a link to the holder's own file and a folder at the names before it are left as they
// were, and the copy has the mode of a new file of the holder's, never that of a file found there.
TEST_F(ControllerFilesTest, AFetchedCopyTakesTheFirstNameWhereNothingStands)
{
    const auto shared = folder.getChildFile("shared");
    ASSERT_TRUE(shared.createDirectory());
    // Mode 01777 makes the folder world-writable with the sticky bit set, like a shared temporary
    // folder.
    ASSERT_EQ(::chmod(shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto names =
        documentfilenames::fetchedNames(shared.getChildFile("REF-7_Subject(8F3A0C11D2E4B7A9.00001).kvx"));
    // The test needs four candidate names: three to block and one to be chosen.
    ASSERT_GE(names.size(), 4);

    const auto others = names[0];
    // The first name is taken by a file that any user may write, so writing through it would
    // change someone else's file.
    ASSERT_TRUE(others.replaceWithText("another user's document"));
    ASSERT_EQ(::chmod(others.getFullPathName().toRawUTF8(), 0666), 0);
    // Tests run as root: the file is given to nobody, whose file a rename by root would replace.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // Without root the file stays the holder's own, and the uid check further down is skipped.
        ASSERT_EQ(::chown(others.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    const auto own = folder.getChildFile("own.kvx");
    ASSERT_TRUE(own.replaceWithText("the holder's own document"));
    // Makes names[1] a symbolic link to the holder's file, so following it would overwrite
    // own.kvx.
    ASSERT_TRUE(own.createSymbolicLink(names[1], true));
    // A directory takes the third name.
    ASSERT_TRUE(names[2].createDirectory());

    // With umask 022 a new file gets 0666 & ~022 = 0644. The previous mask is put back right
    // after, so other tests are not affected.
    const mode_t previousMask = ::umask(022);
    juce::File written;
    EXPECT_NO_THROW(written = documentfilenames::writeFetchedCopy(names[0], "the fetched copy"));
    ::umask(previousMask);

    // All three taken names are skipped, so the copy must land on the fourth.
    EXPECT_EQ(written, names[3]);
    EXPECT_EQ(names[3].loadFileAsString(), "the fetched copy");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(names[3].getFullPathName().toRawUTF8(), &status), 0);
    // 0644 shows the file was created new; a mode copied from the file at names[0] would be 0666.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_uid, ::geteuid());

    EXPECT_EQ(others.loadFileAsString(), "another user's document");
    ASSERT_EQ(::stat(others.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    if (root)
    {
        EXPECT_EQ(status.st_uid, 65534u);
    }
    EXPECT_EQ(names[1].getLinkedTarget(), own);
    EXPECT_EQ(own.loadFileAsString(), "the holder's own document");
    EXPECT_TRUE(names[2].isDirectory());
    // Four entries: the other user's file, the link, the directory and the copy. A leftover
    // temporary file would make five.
    EXPECT_EQ(shared.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 4) << "no temporary file is left";
}

TEST_F(ControllerFilesTest, EmptyAndMissingFilesAreRefused)
{
    auto& controller = makeController();
    const auto empty = folder.getChildFile("empty.kvx");
    ASSERT_TRUE(empty.create());
    // One empty file and one file that does not exist; each should raise its own "Error: " alert.
    controller.loadDocumentFile(empty.getFullPathName());
    controller.loadDocumentFile(folder.getChildFile("none.kvx").getFullPathName());
    const auto refusals = []
    {
        int count = 0;
        for (auto* window : controllertest::alertWindows())
            if (window->getName() == "Error: ")
                ++count;
        return count;
    };
    // Both alerts are counted through the message loop, since they are not shown at once.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return refusals() == 2; }, 30000)) << refusals();
    EXPECT_TRUE(controller.document.text().empty());
}

TEST_F(ControllerFilesTest, CorruptedDocumentKeepsTheOpenOne)
{
    auto& controller = makeController();
    controller.identifyUser();
    const auto good = writeNewDocument(controller, "good.kvx");
    // The path is wrapped in blanks and quotes, as a command line might pass it, and the load must
    // still succeed.
    controller.loadDocumentFile("  \"" + good.getFullPathName() + "\"  ");
    // Kept as a pointer so the later check proves the failed parse did not replace the object, not
    // just that it made an equal one.
    const auto openCopy = controller.document.copy();
    ASSERT_NE(openCopy, nullptr);
    const auto openText = controller.document.text();

    const auto bad = folder.getChildFile("bad.kvx");
    ASSERT_TRUE(bad.replaceWithText("this is no document at all"));
    controller.loadDocumentFile(bad.getFullPathName());
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([] { return alertTitles().contains("Error: Document Parsing Failure"); }, 30000));
    // After the parse failure the object, text and path must all still be the good document's.
    EXPECT_EQ(controller.document.copy(), openCopy);
    EXPECT_EQ(controller.document.text(), openText);
    EXPECT_EQ(controller.document.path(), good.getFullPathName());
}

TEST_F(ControllerFilesTest, LoadingADocumentUnderPreparationShowsIt)
{
    auto& controller = makeController();
    controller.identifyUser();
    const auto file = writeNewDocument(controller, "prepared.kvx");
    // The text is cleared so that whatever text appears after the command can only have come from
    // reading the file.
    controller.document.setText({});
    // A COMMAND message whose payload is a quoted path loads that file, like a direct load.
    controller.actionListenerCallback(actionmessage::make("COMMAND", " \"" + file.getFullPathName() + "\" "));
    const auto copy = controller.document.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_LE(int(copy->getDocumentState()), 1);
    EXPECT_TRUE(controller.document.isPreparing());
    EXPECT_FALSE(controller.document.isMonitoring());
    EXPECT_FALSE(controller.document.isUnsaved());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // The file is read as raw bytes so that any embedded NULs still count in the comparison.
    EXPECT_EQ(controller.document.text(), std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

TEST_F(ControllerFilesTest, OpeningThroughTheCardGateDecryptsTheContent)
{
    auto& controller = makeController();
    controller.identifyUser();
    const auto file = writeNewDocument(controller, "open.kvx");
    // Loading parses the written bytes into a document copy, and the gated open needs that copy.
    controller.loadDocumentFile(file.getFullPathName());
    ASSERT_NE(controller.document.copy(), nullptr);

    juce::String status;
    runCardGatedOperation(&gatedoperations::open, controller, status);
    EXPECT_TRUE(status.startsWith("OK: decrypted [")) << status;
    EXPECT_EQ(controller.document.content(), content);
    // The card check timer runs again once the gated operation has finished.
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}

TEST_F(ControllerFilesTest, GateWithoutReaderRefusesAndRestartsTheCardCheck)
{
    auto& controller = makeController();
    controller.identifyUser();
    controller.document.setText("0123456789AB");
    // With every emulated reader removed, the gate finds no reader and must refuse before running
    // open.
    readers.clear();
    DialogClicker clicker;
    clicker.answer("OK");
    juce::String status;
    runCardGatedOperation(&gatedoperations::open, controller, status);
    // The refused operation never writes a status.
    EXPECT_TRUE(status.isEmpty());
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(clicker.seen[0].title, "Error");
    EXPECT_TRUE(clicker.seen[0].text.contains("No reader connected! ...please connect a Biothentic card reader"));
    EXPECT_TRUE(controller.background().isRunning(BackgroundWork::Timer::card));
}

// A forged token learns nothing from Open's answer: a key that the card cannot decipher and a key made for
// another document are told in the same words.
TEST_F(ControllerFilesTest, OpenTellsEveryUnusableKeyAlike)
{
    auto& controller = makeController();
    controller.identifyUser();
    // Reads a file as raw bytes so the document serialisation survives unchanged.
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    };
    // A second document for the same holder supplies a key that is valid but belongs to other
    // content.
    const auto other = bytesOf(writeNewDocument(controller, "other.kvx"));
    const auto own = bytesOf(writeNewDocument(controller, "own.kvx"));
    // Parses the text, passes each child named Local%Token to the change, then serialises the
    // whole document again.
    const auto withToken = [](const std::string& text, const std::function<void(kvdoc::CompositeItem&)>& change)
    {
        kvdoc::Tarnil document;
        document.setValueBytes(text);
        for (const auto& child : document.getChildren())
            if (child.first == "Local%Token")
                change(dynamic_cast<kvdoc::CompositeItem&>(*child.second));
        std::string changed;
        document.serialize(changed);
        return changed;
    };
    kvdoc::Tarnil otherDocument;
    otherDocument.setValueBytes(other);
    // A reference into otherDocument, which stays in scope until the end of the test, so the clone
    // in the second row reads live data.
    const auto& otherKey = otherDocument.getChildAs<kvdoc::CompositeItem>("Local%Token").findChild("Key");

    struct Row
    {
        const char* name;
        std::string text;
    };
    // The first row flips bits in the last byte of its own key; the second swaps in the other
    // document's key.
    const Row rows[] = {
        { "a key the card cannot decipher",
          withToken(own, [](kvdoc::CompositeItem& token)
                    { dynamic_cast<kvdoc::BinaryItem&>(token.findChild("Key")).value.back() ^= 0x5A; }) },
        { "another document's key", withToken(own,
                                              [&](kvdoc::CompositeItem& token)
                                              {
                                                  // All Key children are removed first, so the token
                                                  // carries only the other document's key.
                                                  token.removeAll("Key");
                                                  token.addClone(otherKey);
                                              }) },
    };
    for (const auto& row : rows)
    {
        // Puts the row's name into any failure message from this pass.
        SCOPED_TRACE(row.name);
        controller.document.setText(row.text);
        juce::String status;
        runCardGatedOperation(&gatedoperations::open, controller, status);
        // Both rows must give this exact status, and no decrypted content may be left behind.
        EXPECT_EQ(status, "ERROR: your key does not open this document");
        EXPECT_TRUE(controller.document.content().empty());
    }
}

TEST_F(ControllerFilesTest, OpenWithoutDocumentReportsTheLogicFailure)
{
    auto& controller = makeController();
    juce::String status;
    // Called directly, without the card gate, on a controller that has loaded no document.
    gatedoperations::open(controller, status);
    EXPECT_EQ(status, "ERROR: 'Open' Logic failure - document data not initialized");
}
} // namespace

namespace
{
TEST_F(ControllerFilesTest, ImportingAnEmptyFileIsRefused)
{
    auto& controller = makeController();
    const auto empty = folder.getChildFile("empty.txt");
    ASSERT_TRUE(empty.create());
    DialogClicker clicker;
    clicker.answer("OK");
    // An empty source file is refused with a dialog that names the file; the document is not
    // marked unsaved.
    controller.contentFiles.importFile(empty.getFullPathName());
    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(clicker.seen[0].title, "Invalid File / Path");
    EXPECT_TRUE(clicker.seen[0].text.contains(empty.getFullPathName()));
    EXPECT_FALSE(controller.document.isUnsaved());
}

TEST_F(ControllerFilesTest, ImportingAConvertedFileNamesTheDocumentBesideItAndDropsTheSource)
{
    auto& controller = makeController();
    // Built from a string path so the name keeps its "~~_" prefix; the document named later starts
    // with folder/offer, without it.
    const juce::File source(folder.getFullPathName() + "/~~_offer.txt");
    ASSERT_TRUE(source.replaceWithText("offer"));
    // offer.kvx already exists, so the imported document has to take another name beside it.
    const auto taken = folder.getChildFile("offer.kvx");
    ASSERT_TRUE(taken.replaceWithText("another document"));
    // The path is padded with blanks and quotes, and the import must still find the file.
    controller.contentFiles.importFile(" \"" + source.getFullPathName() + "\" ");
    // After a successful import the source file is deleted.
    EXPECT_FALSE(source.exists());
    // The existing document keeps its file: the new one is named beside it.
    EXPECT_EQ(taken.loadFileAsString(), "another document");
    EXPECT_TRUE(controller.document.path().startsWith(folder.getChildFile("offer").getFullPathName()));
    EXPECT_TRUE(controller.document.path().endsWith(".kvx"));
    EXPECT_NE(controller.document.path(), taken.getFullPathName());
    // The new document is unsaved and under preparation; it has not been written over the existing
    // offer.kvx.
    EXPECT_TRUE(controller.document.isUnsaved());
    EXPECT_TRUE(controller.document.isPreparing());
}
} // namespace
