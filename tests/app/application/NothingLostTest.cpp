// Nothing the holder has is lost, through the real controller and views
// against the portal emulator: a fetched copy that cannot be written leaves
// the open document in place, a sealed file that lacks its registration is
// named at quit until it holds it, and the status lines count what the
// lists show.

#include "app/application/TarnilToolApplication.h"
#include "app/control/GatedOperations.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/text/WideText.h"
#include "model/base/Utf8Codec.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tools/portal/HolderDocuments.h"
#include "tools/portal/SoftwareHolder.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

namespace
{
using controllertest::bytesOf;
using controllertest::DialogClicker;

// One sealed file at a time in these tests: the quit tells of it in the singular.
const char* const registrationTitle = "Sealed document without its registration";
const char* const noticeTag = "Doc%RegisteredDeliveryNotice";

/** Bob sends Alice two documents: a contract she is invited to sign and a letter. */
const kvportal::World& twoDocumentsWorld()
{
    static const kvportal::World world = []
    {
        auto spec = kvportal::smallWorld();
        const auto contract = applicationtest::serviceContract();
        kvportal::SeedDocument letter;
        letter.subject = "Price list";
        letter.reference = "PL-2027-002";
        letter.from = "bob";
        letter.to = { { "alice", 1, "" } };
        letter.content = "The prices of the year.";
        spec.documents = { contract, letter };
        return kvportal::World::generate(spec);
    }();
    return world;
}

juce::TextEditor* editorNamed(juce::Component* root, const juce::String& name)
{
    if (root == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<juce::TextEditor*>(root); editor != nullptr && root->getName() == name)
        return editor;
    for (auto* child : root->getChildren())
        if (auto* found = editorNamed(child, name))
            return found;
    return nullptr;
}

class NothingLostTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override { startDesk(twoDocumentsWorld(), "alice"); }

    /** The documents in Alice's incoming store, by their listed names. */
    juce::StringArray listedUids() const
    {
        juce::StringArray uids;
        for (const auto& entry : controller->services.factory->getIncomingDocumentStore()->listDocuments())
            uids.add(juce::String::fromUTF8(kvutils::toUtf8(entry.getName()).c_str()));
        return uids;
    }

    void accept(const juce::String& listed)
    {
        controller->getIncoming().selectedUid = listed;
        juce::String status;
        gatedoperations::accept(*controller, status);
        ASSERT_TRUE(status.startsWith("OK:")) << status;
    }

    /** The Signatures view's status line. */
    juce::String signatureStatus() const
    {
        auto* editor = editorNamed(controller->views.signatureView.getComponent(), "infoText");
        return editor != nullptr ? editor->getText() : juce::String("<no status line>");
    }

    /** A document of Alice's own, sealed for Bob and not yet sent, in a file of the working folder. */
    juce::File sealedDocumentFile(const juce::String& name, const std::string& subject)
    {
        kvportal::SoftwareHolder alice(twoDocumentsWorld(), "alice");
        kvportal::HolderDocuments documents(alice);
        auto document = documents.create("Our offer.", subject, "OF-2027-9", "C01-contract", false, "");
        document = documents.addAddressees(document, twoDocumentsWorld(), { { "bob", 5, "Contractor" } });
        document = documents.seal(document, "OF-2027-9");
        const auto sealed = folder.getChildFile(name);
        EXPECT_TRUE(sealed.replaceWithData(document.data(), document.size()));
        return sealed;
    }

    /** A document of Alice's own under preparation, to load in place of another. */
    juce::File draftFile()
    {
        kvportal::SoftwareHolder alice(twoDocumentsWorld(), "alice");
        kvportal::HolderDocuments documents(alice);
        const auto document = documents.create("A draft.", "Draft", "DR-1", "C01-contract", true, "");
        const auto draft = folder.getChildFile("draft.kvx");
        EXPECT_TRUE(draft.replaceWithData(document.data(), document.size()));
        return draft;
    }

    void load(const juce::File& file)
    {
        controller->actionListenerCallback(actionmessage::make("COMMAND", file.getFullPathName()));
    }

    /** The sealed file is loaded and its transmission waits at the portal. */
    void loadWithTheTransmissionHeld(const juce::File& sealed)
    {
        fault(kvportal::Route::Transmit, kvportal::FaultAction::hold());
        load(sealed);
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() > 0; }, 60000));
    }

    void releaseThePortal()
    {
        portal->clearFaults();
        portal->releaseHeld();
    }

    /** Waits until an alert shown without waiting bears the title, then closes them all; their titles and texts. */
    static juce::String alertsOnceShown(const juce::String& title)
    {
        return controllertest::takeAlertsOnceShown(title).joinIntoString(" | ");
    }

    /**
        Quits with av_Exit and returns what the holder was told of registrations at quit. The background work of
        the documents shown before may still tell of its own end on the way out; that is not counted.
    */
    std::vector<controllertest::SeenDialog> quitAndListen()
    {
        DialogClicker clicker;
        for (int i = 0; i < 3; ++i)
            clicker.answer("OK");
        click("av_Exit");
        std::vector<controllertest::SeenDialog> told;
        for (const auto& dialog : clicker.seen)
            if (dialog.title == registrationTitle)
                told.push_back(dialog);
        return told;
    }

    /** The quit names the sealed file alone, with the cause it knows (said) and not the other one (unsaid). */
    ::testing::AssertionResult quitNamesOnly(const juce::File& sealed, const char* said, const char* unsaid)
    {
        const auto told = quitAndListen();
        if (told.size() != 1)
            return ::testing::AssertionFailure() << told.size() << " registration alerts";
        // The file to load again by its name; the document by its reference and subject, never by a full path.
        if (told[0].title != registrationTitle || !told[0].text.contains(sealed.getFileName()) ||
            told[0].text.contains(sealed.getFullPathName()) || !told[0].text.contains("Load the file again") ||
            !told[0].text.contains(said) || told[0].text.contains(unsaid))
            return ::testing::AssertionFailure() << told[0].title << ": " << told[0].text;
        return ::testing::AssertionSuccess();
    }
};

// The fetched copy of another document cannot be written: the open document stays, in memory and on disk.
TEST_F(NothingLostTest, FetchedCopyThatCannotBeWrittenLeavesTheOpenDocument)
{
    const auto uids = listedUids();
    ASSERT_EQ(uids.size(), 2);
    accept(uids[0]);
    controller->getIncoming().fetchAndLoad(uids[0]);
    file = juce::File(documentFile());
    ASSERT_TRUE(file.existsAsFile());
    dismissAlerts();
    const auto shown = controller->document.text();
    const auto onDisk = bytesOf(file);

    accept(uids[1]);
    // A folder where the second copy's file would go: its write fails, for root too.
    const auto copy = controller->services.availableStore->getDocument(widetext::toWide(uids[1]));
    const auto parsed = controller->services.parser->parseDocumentCopy(copy, controller->getCardHolder().getUserId());
    const auto target = documentfilenames::insideFolder(
        folder, widetext::toJuce(documentfilenames::fetchedDocumentName(
                    parsed->getSenderReference(), parsed->getTitle(), widetext::toWide(uids[1]))));
    // Folders at that name and at every other name it may take: no write goes through them, for root too.
    for (const auto& taken : documentfilenames::fetchedNames(target))
        ASSERT_TRUE(taken.createDirectory());
    controller->getIncoming().fetchAndLoad(uids[1]);

    const auto told = alertsOnceShown("UNABLE to save Document, I/O ERROR");
    EXPECT_TRUE(told.contains("UNABLE to save Document, I/O ERROR")) << told;
    EXPECT_TRUE(controller->document.text() == shown) << "the unwritten copy replaced the open document";
    EXPECT_EQ(bytesOf(file), onDisk);
}

// Another document is loaded while the sealed one's registration is on its way: the stop does not wait for the
// portal, so the holder is told at quit which file lacks its registration, until it is shown again and gets it.
// The program ends at its first quit: each way runs to a quit of its own.
TEST_F(NothingLostTest, RegistrationCutByLoadingAnotherDocumentIsNamedAtQuitUntilTheFileHasIt)
{
    for (const bool shownAgain : { false, true })
    {
        SCOPED_TRACE(shownAgain ? "shown again before the quit" : "quit at once");
        if (shownAgain)
        {
            TearDown();
            SetUp();
        }
        const auto sealed = sealedDocumentFile("offer.kvx", "Offer 2027");
        const auto draft = draftFile();
        ASSERT_NO_FATAL_FAILURE(loadWithTheTransmissionHeld(sealed));
        load(draft);
        ASSERT_EQ(controller->document.text(), bytesOf(draft)) << "the draft is not shown";
        releaseThePortal();
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 0; }, 60000));
        dismissAlerts();
        ASSERT_EQ(bytesOf(sealed).find(noticeTag), std::string::npos);
        if (!shownAgain)
        {
            // The cause it knows: the portal had not answered, nothing was refused by the folder.
            EXPECT_TRUE(quitNamesOnly(sealed, "the portal has not answered yet", "folder can be written"));
            continue;
        }
        // Shown again, it is sent again and its file takes the registration; nothing is left to tell.
        load(sealed);
        EXPECT_TRUE(
            guitest::pumpMessagesUntil([&] { return bytesOf(sealed).find(noticeTag) != std::string::npos; }, 60000))
            << "the sealed file lacks its registration";
        dismissAlerts();
        EXPECT_TRUE(quitAndListen().empty()) << "a registration is still named at quit";
    }
}

// While the quit names a sealed file without its registration, a file handed over and a second close change
// nothing: the file is not loaded, the close only dismisses the alert, and the program quits once.
TEST_F(NothingLostTest, MessagesDuringTheQuitsAlertNeitherLoadNorQuitTwice)
{
    const auto sealed = sealedDocumentFile("offer.kvx", "Offer 2027");
    const auto draft = draftFile();
    ASSERT_NO_FATAL_FAILURE(loadWithTheTransmissionHeld(sealed));
    load(draft);
    releaseThePortal();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 0; }, 60000));
    dismissAlerts();
    const auto later = sealedDocumentFile("later.kvx", "Later offer");
    int quits = 0;
    controller->quitRequest = [&quits] { ++quits; };

    /** Sends a handed-over file and a close at the first sight of the alert; answers any later one. */
    struct WhileTheAlertIsUp : juce::Timer
    {
        std::function<void()> onFirstSight;
        int sightings = 0;
        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            if (alert == nullptr || alert->getName() != registrationTitle || alert->getProperties()["seen"])
                return;
            alert->getProperties().set("seen", true);
            if (++sightings == 1)
                onFirstSight();
            else if (auto* ok = controllertest::buttonNamed(*alert, "OK"))
                ok->triggerClick();
        }
    } watcher;
    watcher.onFirstSight = [&]
    {
        load(later);
        click("av_Exit");
    };
    watcher.startTimer(20);
    click("av_Exit");
    watcher.stopTimer();

    EXPECT_EQ(watcher.sightings, 1) << "the registration alert came again";
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(controller->document.text() == bytesOf(draft)) << "the document changed while quitting";
    EXPECT_NE(documentFile(), later.getFullPathName()) << "a file was loaded while quitting";
    EXPECT_TRUE(controllertest::waitForToldAlerts());
    EXPECT_TRUE(controllertest::alertWindows().isEmpty()) << dismissAlerts().joinIntoString(" | ");
}

// A registration the sealed file cannot take is held, written when it can be, and named at quit until then.
TEST_F(NothingLostTest, RegistrationTheFileCannotTakeIsNamedAtQuitAndWrittenWhenItCan)
{
    for (const bool freedBeforeTheQuit : { false, true })
    {
        SCOPED_TRACE(freedBeforeTheQuit ? "the path freed before the quit" : "the path still taken");
        if (freedBeforeTheQuit)
        {
            TearDown();
            SetUp();
        }
        const auto sealed = sealedDocumentFile("offer.kvx", "Offer 2027");
        const auto sealedBytes = bytesOf(sealed);
        ASSERT_NO_FATAL_FAILURE(loadWithTheTransmissionHeld(sealed));
        // The file's place is taken by a folder: the registration cannot be written there, for root too.
        const auto kept = folder.getChildFile("offer-kept.kvx");
        ASSERT_TRUE(sealed.moveFileTo(kept));
        ASSERT_TRUE(sealed.getChildFile("inside").createDirectory());
        releaseThePortal();
        ASSERT_TRUE(alertsOnceShown("UNABLE to save Document, I/O ERROR").contains("UNABLE to save Document"));
        if (!freedBeforeTheQuit)
        {
            EXPECT_TRUE(
                quitNamesOnly(sealed, "Load the file again once its folder can be written", "has not answered"));
            continue;
        }
        // Once the path can take a file again, the quit writes the held registration and says nothing.
        ASSERT_TRUE(sealed.deleteRecursively());
        EXPECT_TRUE(quitAndListen().empty()) << "a registration is still named at quit";
        const auto written = bytesOf(sealed);
        EXPECT_NE(written.find(noticeTag), std::string::npos);
        EXPECT_NE(written, sealedBytes);
    }
}

// After each refusal the Incoming status line counts the documents still listed.
TEST_F(NothingLostTest, IncomingStatusLineFollowsRefusals)
{
    controller->actionListenerCallback(actionmessage::make("QUERY", "incoming"));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->getIncoming().entries()->size() == 2; }, 60000));
    EXPECT_TRUE(signatureStatus().contains("you have 2 new/incoming documents")) << signatureStatus();
    const auto uids = listedUids();
    ASSERT_EQ(uids.size(), 2);

    const struct
    {
        int refused;
        const char* line;
    } rows[] = { { 0, "you have 1 new/incoming document" }, { 1, "There are no new/incoming Documents" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.line);
        controller->getIncoming().selectedUid = uids[row.refused];
        juce::String status;
        gatedoperations::refuse(*controller, status);
        ASSERT_TRUE(status.startsWith("OK:")) << status;
        controller->getIncoming().takeOff(uids[row.refused]);
        EXPECT_TRUE(signatureStatus().contains(row.line)) << signatureStatus();
        EXPECT_TRUE(signatureStatus().startsWith("@")) << signatureStatus();
    }
    EXPECT_TRUE(controller->getIncoming().entries()->isEmpty());
}

// Alice signs Bob's contract: the Signatures status line counts both signatures, like the tab.
TEST_F(NothingLostTest, SignatureStatusLineCountsTheNewSignature)
{
    const auto uids = listedUids();
    ASSERT_EQ(uids.size(), 2);
    for (const auto& listed : uids)
    {
        accept(listed);
        controller->getIncoming().fetchAndLoad(listed);
        if (controller->document.copy() != nullptr &&
            controller->document.copy()->getTitle() == u"Service contract 2027")
            break;
    }
    dismissAlerts();
    ASSERT_TRUE(controller->document.copy() != nullptr &&
                controller->document.copy()->getTitle() == u"Service contract 2027")
        << "the contract is not shown";
    click("av_Open");
    ASSERT_FALSE(controller->document.content().empty());
    DialogClicker clicker;
    clicker.answer("OK");
    click("av_Sign/Contract");
    ASSERT_TRUE(clicker.seen.empty()) << clicker.seen[0].title << ": " << clicker.seen[0].text;
    ASSERT_EQ(controller->views.signatureList.size(), 2);
    EXPECT_TRUE(signatureStatus().endsWith(" - 2 signatures")) << signatureStatus();
    EXPECT_TRUE(signatureStatus().startsWith("@")) << signatureStatus();
}
} // namespace
