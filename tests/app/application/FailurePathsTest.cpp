// Failure paths through the real controller and views, against the portal
// emulator behind the program's built-in address: whatever fails, the
// document the holder has on disk and in memory stays as it was, and the
// holder is told why.

#include "app/application/TarnilToolApplication.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/common/DispatchRules.h"
#include "app/control/document/DocumentFileNames.h"
#include "model/base/Utf8Codec.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/platform/pdf/SanitizerOptions.inc"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/SeedRegistrar.h"
#include "tools/portal/World.h"
#include "tools/portal/WorldSeeder.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

namespace
{
using applicationtest::contractWorld;
using controllertest::bytesOf;
using controllertest::DialogClicker;

class FailurePathsTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        startDesk(contractWorld(), "alice");
        acceptAndFetchTheContract();
    }

    /** Bob's signed contract, accepted by Alice, fetched to its file and shown. */
    void acceptAndFetchTheContract()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        ASSERT_EQ(signatureCount(bytesOf(file)), 1);
    }

    /** What the user was told: the waited-for dialogs the clicker answered, then those shown without waiting. */
    /** What the user was told, once the expected words showed (alerts may come late on a loaded machine). */
    juce::StringArray toldTitles(const DialogClicker& clicker, const juce::String& expected) const
    {
        const auto shown = [&]
        {
            juce::StringArray titles;
            for (const auto& seen : clicker.seen)
                titles.add(seen.title + " / " + seen.text);
            for (auto* alert : controllertest::alertWindows())
                titles.add(alert->getName() + " / " + alert->getDescription());
            return titles;
        };
        guitest::pumpMessagesUntil([&] { return shown().joinIntoString(" | ").contains(expected); }, 60000);
        auto titles = shown();
        dismissAlerts();
        return titles;
    }
};

// Open, a failed Sign, Restart: the signed file must not give way to a document rebuilt without its signature.
TEST_F(FailurePathsTest, FailedSignThenRestartKeepsTheSignedFile)
{
    click("av_Open");
    ASSERT_TRUE(controller->document.content() == "The terms of the contract.");
    const auto opened = bytesOf(file);
    EXPECT_EQ(signatureCount(opened), 1);
    EXPECT_NE(opened.find("Rcp%Token"), std::string::npos) << "the opened document's token is kept in its file";
    const bool invitedBefore = controller->document.isInvited();

    fault(kvportal::Route::Signature, kvportal::FaultAction::status(500, "signing service down"));
    DialogClicker clicker;
    clicker.answer("OK");
    clicker.answer("Restart"); // only answered if leaving asked, which it must not
    click("av_Sign/Contract");
    EXPECT_FALSE(controller->document.isUnsaved()) << "a failed signature changes nothing";
    EXPECT_EQ(controller->document.isInvited(), invitedBefore);
    click("av_Restart");

    ASSERT_EQ(clicker.seen.size(), 1u);
    EXPECT_EQ(clicker.seen[0].title, "SIGN Document Failure");
    EXPECT_TRUE(clicker.seen[0].text.contains("signing service down")) << clicker.seen[0].text;
    // The file is the opened copy (a progress refresh may have merged a newer journal into it), never a rebuild.
    const auto kept = bytesOf(file);
    EXPECT_EQ(signatureCount(kept), 1);
    EXPECT_NE(kept.find("Rcp%Token"), std::string::npos);
    EXPECT_NE(kept.find("Doc%RegisteredDeliveryNotice"), std::string::npos);
}

// One row per failing step, from Alice's fetched contract on screen.
TEST_F(FailurePathsTest, EachFailingStepLeavesTheFileAndSaysWhy)
{
    struct Row
    {
        const char* name;
        std::function<void()> fail;
        const char* told;
    };
    const auto start = bytesOf(file);
    const Row rows[] = {
        { "open: the portal refuses the token",
          [&]
          {
              fault(kvportal::Route::StoreToken, kvportal::FaultAction::status(503, "maintenance"));
              click("av_Open");
          },
          "OPEN Document Failure" },
        { "fetch again: the portal fails",
          [&]
          {
              fault(kvportal::Route::StoreDocument, kvportal::FaultAction::status(500, "disk trouble"));
              controller->getIncoming().fetchAndLoad(uid);
          },
          "UNABLE to fetch remote Document, Communication ERROR" },
        { "fetch again: the reply is garbage",
          [&]
          {
              fault(kvportal::Route::StoreDocument, kvportal::FaultAction::garbage(4096));
              controller->getIncoming().fetchAndLoad(uid);
          },
          // A copy came, and the gate refused it: no failed connection.
          "Document refused: the portal's copy was not taken" },
        { "fetch again: its file cannot be written",
          [&]
          {
              // Folders at the fetched file's name and at every other name it may take: no write goes
              // through them, for root too.
              const auto name = file.getFileName();
              ASSERT_TRUE(file.moveFileTo(folder.getChildFile("kept.kvx")));
              for (const auto& taken : documentfilenames::fetchedNames(folder.getChildFile(name)))
                  ASSERT_TRUE(taken.createDirectory());
              file = folder.getChildFile("kept.kvx");
              controller->getIncoming().fetchAndLoad(uid);
          },
          "UNABLE to save Document, I/O ERROR" },
        { "load: a file that is no document",
          [&]
          {
              const auto bad = folder.getChildFile("bad.kvx");
              ASSERT_TRUE(bad.replaceWithText("this is no document at all"));
              controller->actionListenerCallback(actionmessage::make("COMMAND", bad.getFullPathName()));
          },
          "Error: Document Parsing Failure" },
        { "load: a file larger than a document can be",
          [&]
          {
              const auto huge = folder.getChildFile("huge.kvx");
              ASSERT_TRUE(huge.create());
              ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), (off_t(1) << 32) + 11 * 1024), 0);
              controller->loadDocumentFile(huge.getFullPathName());
          },
          "is too large: [4294978560] bytes where at most [4294967295] can be held" },
        { "import: a converted PDF that is no PDF",
          [&]
          {
              const auto source = folder.getChildFile("~~_offer.pdf");
              std::ofstream(source.getFullPathName().toStdString()) << "%PDF-1.4\nthis is no PDF at all\n";
              ASSERT_TRUE(source.existsAsFile());
              controller->contentFiles.importFile(source.getFullPathName());
              EXPECT_TRUE(source.existsAsFile()) << "the source of a failed import is kept";
              EXPECT_FALSE(folder.getChildFile("offer.kvx").exists());
          },
          "PDF to PDF/A Conversion Errors" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto shown = controller->document.text();
        DialogClicker clicker;
        clicker.answer("OK");
        row.fail();
        const auto told = toldTitles(clicker, row.told);
        EXPECT_TRUE(told.joinIntoString(" | ").contains(row.told)) << told.joinIntoString(" | ").toStdString();
        EXPECT_EQ(bytesOf(file), start) << "the open document's file keeps its bytes";
        EXPECT_EQ(controller->document.text(), shown) << "the open document stays in memory";
        EXPECT_FALSE(controller->document.isUnsaved());
        portal->clearFaults();
    }
}
} // namespace
