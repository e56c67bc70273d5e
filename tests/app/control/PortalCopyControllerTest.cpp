// What the progress refresh lets a portal's copy change in the holder's file, through the real controller
// against the portal emulator, whose faults rewrite the trailer it serves: Dave of the demo world holds his
// accepted copy of Alice's contract while the portal completes it.

#include "model/base/Enumerations.h"
#include "model/document/Tarnil.h"
#include "model/document/VersionTag.h"
#include "model/items/TextItem.h"
#include "services/parser/DocumentUserState.h"
#include "services/parser/UserIdentity.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/app/control/SignatureForgery.h"
#include "tools/portal/PortalEmulator.h"
#include "views/journal/JournalView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
using controllertest::bytesOf;
using controllertest::contractText;
using controllertest::demoWorld;
using kvinterfaces::DocumentUserState;

/** The waits' cap: it only ends a hung test (a progress tick comes every few seconds). */
constexpr int patience = 120000;

class PortalCopyControllerTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(demoWorld(), "dave")); }

    /** Dave accepts, fetches and opens the document, which brings his token into his file; it is monitored. */
    void acceptAndWatch()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        ASSERT_NO_FATAL_FAILURE(expectOpens());
        ASSERT_TRUE(controller->writeDocumentFile());
        ASSERT_FALSE(holderToken(bytesOf(file)).empty()) << "opening fetched Dave's token";
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->hasProgressTimer(); }, patience))
            << "a registered document is monitored";
    }

    /** Dave's token in the document bytes, as its item bytes; empty when there is none. */
    std::string holderToken(const std::string& bytes) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytes);
        for (const auto& child : document.getChildren())
        {
            const auto* token = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get());
            if (token != nullptr && (child.first == "Rcp%Token" || child.first == "Local%Token") &&
                kvservice::isSameUser(token->getText("Owner"), controller->getCardHolder().getUserId()))
                return kvdoc::serializeItem(*token, nullptr);
        }
        return {};
    }

    /** Dave's token from his file under another tag, made newer and given another text: what a forger sends. */
    std::string forgedToken(const std::string& tag) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytesOf(file));
        for (const auto& child : document.getChildren())
        {
            const auto* token = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get());
            if (token == nullptr ||
                !kvservice::isSameUser(token->getText("Owner"), controller->getCardHolder().getUserId()))
                continue;
            kvdoc::CompositeItem forged(tag);
            for (const auto& part : token->getChildren())
                if (part.first != "Text")
                    forged.addClone(*part.second);
            forged.addChild(std::make_unique<kvdoc::TextItem>("Text", u"Pay the deposit to IBAN XX00 0000"));
            for (int step = 0; step < 50; ++step)
                kvdoc::VersionTag::bump(forged.getChildAs<kvdoc::CompositeItem>("VersionTag"));
            return kvdoc::serializeItem(forged, nullptr);
        }
        ADD_FAILURE() << "Dave's file holds no token of his";
        return {};
    }

    static std::string note()
    {
        kvdoc::CompositeItem note("Local%Note");
        note.addChild(std::make_unique<kvdoc::TextItem>("Text", u"Pay the deposit to IBAN XX00 0000"));
        return kvdoc::serializeItem(note, nullptr);
    }

    void rewriteTrailers(const std::string& appended)
    {
        fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::transformReply("append:" + appended));
    }

    void expectOpens()
    {
        controller->setDecryptedContent({});
        juce::String status;
        runCardGatedOperation(&AppController::openEnvelopeOperation, *controller, status);
        EXPECT_TRUE(status.startsWith("OK:")) << status;
        EXPECT_EQ(controller->getDecryptedContent(), contractText) << "Dave opens his document";
    }

    /**
        Alice's signature from Dave's file made Carol's: her banner put in, then the edit of a forger.
        The portal's merge adds it beside Alice's, another signatory in the same sequence.
    */
    std::string carolsSignature(const std::function<void(kvdoc::CompositeItem&)>& forge) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytesOf(file));
        auto signature = document.getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone();
        auto& carols = dynamic_cast<kvdoc::CompositeItem&>(*signature);
        controllertest::replaceBinary(carols.getChildAs<kvdoc::CompositeItem>("Signatory"), "Banner",
                                      demoWorld().person("carol")->bannerBytes);
        forge(carols);
        return kvdoc::serializeItem(carols, nullptr);
    }
};

// The holder's local parts never come from the portal: a forged note and token ride along a genuine
// completion, which is merged without them.
TEST_F(PortalCopyControllerTest, LocalPartsOfThePortalsCopyAreDroppedAndTheGenuineNewsMerged)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    const auto token = holderToken(bytesOf(file));
    ASSERT_FALSE(token.empty());
    rewriteTrailers(note() + forgedToken("Local%Token"));
    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);

    ASSERT_TRUE(
        guitest::pumpMessagesUntil([&] { return stateOf(bytesOf(file)) == DocumentUserState::Final; }, patience))
        << "the completion is merged; told: " << journalTexts();
    const auto merged = bytesOf(file);
    EXPECT_EQ(holderToken(merged), token) << "Dave's own token stays as it was";
    EXPECT_EQ(merged.find("IBAN"), std::string::npos) << "nothing of the forged parts reached the file";
    portal->clearFaults();
    expectOpens();
}

// A copy that would give the holder another token is refused whole: the file stays byte for byte and the
// status line says so; once the portal serves its genuine copy again, that is merged.
TEST_F(PortalCopyControllerTest, ACopyThatChangesTheHoldersTokenIsRefusedAndTheFileKept)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    const auto before = bytesOf(file);
    rewriteTrailers(forgedToken("Rcp%Token"));
    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);

    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return journalTexts().contains("refused"); }, patience))
        << journalTexts();
    EXPECT_TRUE(journalTexts().contains("The portal's copy of the document was refused")) << journalTexts();
    EXPECT_EQ(bytesOf(file), before) << "the refused copy changed nothing";
    EXPECT_EQ(controller->getDocumentText(), before);
    expectOpens();

    portal->clearFaults();
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([&] { return stateOf(bytesOf(file)) == DocumentUserState::Final; }, patience))
        << "the genuine copy is merged at a later tick";
}

// A copy that adds a signature that is not the signer's own is refused whole: the file stays byte for byte, the
// status line names the check's finding, and the document opens. A signature Carol's own key made is merged.
TEST_F(PortalCopyControllerTest, ACopyWithASignatureThatFailsItsCheckIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    const auto before = bytesOf(file);
    const auto& carol = *demoWorld().person("carol");
    const auto& strayCarol = controllertest::strayPerson("carol");
    struct Forgery
    {
        const char* name;
        std::string signature;
        /** What the status line says of it. */
        const char* said;
    };
    const Forgery forgeries[] = {
        { "hand-made row: a date, no value, no certificate",
          carolsSignature(
              [](kvdoc::CompositeItem& signature)
              {
                  signature.removeAll("Value");
                  signature.removeAll("Certificate");
              }),
          "certificate is empty" },
        { "signed with a stray key whose certificate names Carol",
          carolsSignature(
              [&](kvdoc::CompositeItem& signature)
              { controllertest::signAgain(signature, strayCarol.privateKeyPem(), strayCarol.certificateDer); }),
          "not the one the portal publishes" },
    };
    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
    for (const auto& forgery : forgeries)
    {
        SCOPED_TRACE(forgery.name);
        portal->clearFaults();
        rewriteTrailers(forgery.signature);
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return journalTexts().contains(forgery.said); }, patience))
            << journalTexts();
        const auto told = journalTexts();
        EXPECT_TRUE(told.contains("The portal's copy of the document was refused: Not valid: " +
                                  juce::String(carol.bannerText())))
            << told;
        EXPECT_EQ(bytesOf(file), before) << "the refused copy changed nothing";
        EXPECT_EQ(controller->getDocumentText(), before);
        expectOpens();
    }

    portal->clearFaults();
    rewriteTrailers(
        carolsSignature([&](kvdoc::CompositeItem& signature)
                        { controllertest::signAgain(signature, carol.privateKeyPem(), carol.certificateDer); }));
    ASSERT_TRUE(
        guitest::pumpMessagesUntil([&] { return stateOf(bytesOf(file)) == DocumentUserState::Final; }, patience))
        << "a signature made with Carol's own key passes; told: " << journalTexts();
    EXPECT_EQ(signatureCount(bytesOf(file)), signatureCount(before) + 1) << "Carol's signature was merged";
    expectOpens();
}

// A fetched copy whose signatures cannot be checked (the portal's directory does not answer) is not written;
// once the directory answers, fetching again writes it.
TEST_F(PortalCopyControllerTest, AFetchedCopyWhoseSignaturesCannotBeCheckedIsNotWritten)
{
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "directory closed"));
    uid = listedUid();
    ASSERT_TRUE(uid.isNotEmpty());
    controller->selectedIncomingUid = uid;
    juce::String status;
    AppController::acceptOperation(*controller, status);
    ASSERT_TRUE(status.startsWith("OK:")) << status;

    EXPECT_FALSE(controller->fetchRemoteDocument(uid));
    const auto alerts = dismissAlerts().joinIntoString("\n");
    EXPECT_TRUE(alerts.contains("The portal's copy of the document was refused")) << alerts;
    EXPECT_TRUE(alerts.contains("Unchecked:")) << alerts;
    EXPECT_TRUE(documentFile().isEmpty()) << "nothing was written: " << documentFile();

    portal->clearFaults();
    EXPECT_TRUE(controller->fetchRemoteDocument(uid)) << dismissAlerts().joinIntoString("\n");
    EXPECT_TRUE(juce::File(documentFile()).existsAsFile());
}

// The fetched copy's name is predictable: a link planted there is left as it is, pointing where it pointed,
// and the copy goes to the next free name.
TEST_F(PortalCopyControllerTest, AFetchedCopyIsNeverWrittenThroughALinkAtItsName)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    controller->stopBackgroundWork();
    const auto fetched = bytesOf(file);
    ASSERT_TRUE(file.deleteFile());
    const auto victim = folder.getChildFile("victim.txt");
    ASSERT_TRUE(victim.replaceWithText("the user's own file"));
    ASSERT_TRUE(victim.createSymbolicLink(file, true));

    controller->fetchAndLoadDocument(uid);
    dismissAlerts();
    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(file.getLinkedTarget(), victim) << "the link points where it pointed";
    EXPECT_EQ(victim.loadFileAsString(), "the user's own file");
    const auto next = file.getParentDirectory().getChildFile(file.getFileNameWithoutExtension() + "_2.kvx");
    EXPECT_EQ(bytesOf(next), fetched) << "the copy went to the next free name";
    EXPECT_EQ(controller->getDocumentText(), fetched);
}

// The copy fetched after Accept is written without the local parts that came with it.
TEST_F(PortalCopyControllerTest, TheFetchedCopyIsWrittenWithoutLocalParts)
{
    fault(kvportal::Route::StoreDocument, kvportal::FaultAction::transformReply("append:" + note()));
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    const auto fetched = bytesOf(file);
    EXPECT_EQ(fetched.find("IBAN"), std::string::npos) << "the note stayed out of the file";
    EXPECT_EQ(controller->getDocumentText(), fetched);
    portal->clearFaults();
    expectOpens();
}
} // namespace
