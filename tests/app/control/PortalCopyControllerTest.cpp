// What the progress refresh lets a portal's copy change in the holder's file, through the real controller
// against the portal emulator, whose faults rewrite the trailer it serves: Dave of the demo world holds his
// accepted copy of Alice's contract while the portal completes it.

#include "app/application/InstanceChannel.h"
#include "app/application/SingleInstance.h"
#include "app/control/GatedOperations.h"
#include "app/control/common/SignatureRows.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/text/WideText.h"
#include "model/base/Enumerations.h"
#include "model/document/Tarnil.h"
#include "model/document/VersionTag.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/DocumentUserState.h"
#include "services/parser/SignedState.h"
#include "services/parser/UserIdentity.h"
#include "services/signer/SignatureChecker.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/DeskInLanguage.h"
#include "tests/app/control/RefusedCopyDesk.h"
#include "tests/app/control/SignatureForgery.h"
#include "tests/support/HeaderOnlyPeer.h"
#include "tools/portal/PortalEmulator.h"
#include "views/envelope/EnvelopeView.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignatureItem.h"
#include "views/signatures/SignatureListEntry.h"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using controllertest::bytesOf;
using controllertest::contractText;
using controllertest::demoWorld;
using kvinterfaces::DocumentUserState;

/** The waits' cap: it only ends a hung test (a progress tick comes every few seconds). */
constexpr int patience = refusedcopies::refusedCopyPatience;

/**
    A person the portal's directory does not know, with a key and a self-issued certificate of her own: a
    check that meets her signature reads the directory again (once per check) before it finds her missing.
*/
const kvportal::WorldPerson& stranger()
{
    static const kvportal::World world = []
    {
        auto spec = controllertest::demoSpec();
        spec.persons.erase(std::remove_if(spec.persons.begin(), spec.persons.end(),
                                          [](const kvportal::WorldPerson& person) { return person.id != "carol"; }),
                           spec.persons.end());
        auto& erin = spec.persons.front();
        erin.id = "erin";
        erin.firstName = "Erin";
        erin.userId = "8.0.0.0.77";
        erin.robot = false;
        spec.documents.clear();
        return kvportal::World::generate(spec);
    }();
    return *world.person("erin");
}

class PortalCopyControllerTest : public refusedcopies::RefusedCopyDesk
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(demoWorld(), "dave")); }

    /** Dave accepts, fetches and opens the document, which brings his token into his file; it is monitored. */
    void acceptAndWatch()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        ASSERT_NO_FATAL_FAILURE(expectOpens());
        ASSERT_TRUE(controller->document.write());
        ASSERT_FALSE(holderToken(bytesOf(file)).empty()) << "opening fetched Dave's token";
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return controller->background().isRunning(BackgroundWork::Timer::progress); }, patience))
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
        controller->document.setContent({});
        juce::String status;
        runCardGatedOperation(&gatedoperations::open, *controller, status);
        EXPECT_TRUE(status.startsWith("OK:")) << status;
        EXPECT_EQ(controller->document.content(), contractText) << "Dave opens his document";
    }

    /**
        Alice's signature from Dave's file made another person's: their banner put in, and moved to the cell of
        the sealed order that the file holds no row in (Bob's), where a signature may come without standing beside
        another row of its cell.
    */
    std::unique_ptr<kvdoc::Item> signatureInFreeCellOf(const kvportal::WorldPerson& signer,
                                                       bool inAlicesCell = false) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytesOf(file));
        auto signature = document.getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone();
        auto& theirs = dynamic_cast<kvdoc::CompositeItem&>(*signature);
        controllertest::replaceBinary(theirs.getChildAs<kvdoc::CompositeItem>("Signatory"), "Banner",
                                      signer.bannerBytes);
        if (inAlicesCell)
            return signature;
        std::set<std::string> heldCells;
        const auto rows = document.getChildren().equal_range("Doc%Signature");
        for (auto row = rows.first; row != rows.second; ++row)
            heldCells.insert(kvdoc::serializeItem(
                dynamic_cast<kvdoc::CompositeItem&>(*row->second).findChild("SigningCell"), nullptr));
        const auto& addressees = document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder")
                                     .getChildAs<kvdoc::CompositeItem>("Addressees");
        for (const auto& addressee : addressees.getChildren())
        {
            const auto* person = dynamic_cast<const kvdoc::CompositeItem*>(addressee.second.get());
            if (person == nullptr || !person->contains("SigningCell") ||
                heldCells.count(kvdoc::serializeItem(person->findChild("SigningCell"), nullptr)) != 0)
                continue;
            theirs.removeAll("SigningCell");
            theirs.addChild(person->findChild("SigningCell").clone());
            return signature;
        }
        ADD_FAILURE() << "the sealed order has no cell the file holds no row in";
        return signature;
    }

    /** Carol's signature in the free cell (signatureInFreeCellOf), then the edit of a forger. */
    std::string carolsSignature(const std::function<void(kvdoc::CompositeItem&)>& forge) const
    {
        auto signature = signatureInFreeCellOf(*demoWorld().person("carol"));
        auto& carols = dynamic_cast<kvdoc::CompositeItem&>(*signature);
        forge(carols);
        return kvdoc::serializeItem(carols, nullptr);
    }

    /**
        The signer's signature in the free cell (signatureInFreeCellOf), or beside Alice's in her cell, signed again
        with their own key, and written as a merge writes it: a merge leaves it byte for byte.
    */
    std::string signatureOf(const kvportal::WorldPerson& signer, bool inAlicesCell = false) const
    {
        auto signature = signatureInFreeCellOf(signer, inAlicesCell);
        auto& theirs = dynamic_cast<kvdoc::CompositeItem&>(*signature);
        controllertest::signAgain(theirs, signer.privateKeyPem(), signer.certificateDer);
        // Signing marks the items it digests; what a merge writes is plain.
        refusedcopies::writtenPlain(theirs);
        return kvdoc::serializeItem(theirs, nullptr);
    }

    bool workerIdle() { return controller->background().pool().getNumJobs() == 0; }

    bool rowsChecked() const
    {
        for (auto* entry : controller->views.signatureList)
            if (entry->check == SignatureListEntry::Check::checking)
                return false;
        return true;
    }

    /**
        Dave's file with Erin's signature beside Alice's, loaded and checked; from then on the test makes the
        progress ticks itself, and every check that meets Erin asks the portal's directory once.
    */
    void openWithTheStrangersSignature()
    {
        letAMinutePassAtEveryLook();
        ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
        const auto erins = signatureOf(stranger(), true);
        auto bytes = bytesOf(file);
        bytes += erins;
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        controller->loadDocumentFile(file.getFullPathName());
        controller->deleteProgressTimer();
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return workerIdle() && controller->views.signatureList.size() == 2 && rowsChecked(); }, patience));
        dismissAlerts();
    }

    /** The portal completes the document with Carol's signature, made with her own key. */
    void portalAddsCarolsSignature()
    {
        rewriteTrailers(signatureOf(*demoWorld().person("carol")));
        portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
    }

    /** The file's signature at index made an unfilled invitation again, as a newer one. */
    std::string unfilledAgain(std::size_t index) const
    {
        return newerOfFile(
            "Doc%Signature",
            [](kvdoc::CompositeItem& signature)
            {
                for (const char* tag : { "DateSigned", "Value", "Certificate", "Consent", "ConsentKey" })
                    signature.removeAll(tag);
            },
            index);
    }

    /** The file's signature at index as it stands. */
    std::string heldSignature(std::size_t index) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytesOf(file));
        auto found = document.getChildren().equal_range("Doc%Signature").first;
        std::advance(found, std::ptrdiff_t(index));
        return kvdoc::serializeItem(*found->second, nullptr);
    }

    /** What the program shows of the document: the rows, the Envelope's texts. */
    juce::String shownState() const
    {
        juce::StringArray shown;
        for (auto* entry : controller->views.signatureList)
            shown.add(signatureCheckLabel(entry->check) + " " + widetext::toJuce(entry->signerName) + " / " +
                      widetext::toJuce(entry->nameDetail));
        if (controller->views.envelopeView != nullptr)
            controllertest::collectTexts(*controller->views.envelopeView, shown);
        return shown.joinIntoString("\n");
    }

    /**
        The rows as they stand equal the rows of a fresh check of the file, and say which signer is which: by
        default Alice's and Carol's signatures hold, Erin's key is published for nobody.
    */
    void expectRowsOfAFreshCheck(const juce::String& sortedLabels = "Not valid:,Signed:,Signed:")
    {
        const auto written = bytesOf(file);
        const auto holder = controller->getCardHolder();
        const auto copy = controller->services.parser->parseDocumentCopy(written, holder.getUserId());
        std::vector<std::unique_ptr<SignatureListEntry>> expected;
        std::vector<SignatureListEntry*> rows;
        for (const auto& signatory : copy->getSignatories())
        {
            if (signatory == nullptr || !kvservice::isSigned(*signatory))
                continue;
            expected.push_back(std::make_unique<SignatureListEntry>());
            expected.back()->signerName = signatory->getName();
            rows.push_back(expected.back().get());
        }
        signaturerows::applyVerdicts(rows, *copy, controller->services.signatureChecker->check(written, holder));

        const auto& shown = controller->views.signatureList;
        ASSERT_EQ(shown.size(), int(expected.size()));
        juce::StringArray labels;
        for (int row = 0; row < shown.size(); ++row)
        {
            SCOPED_TRACE(row);
            EXPECT_EQ(shown[row]->check, expected[std::size_t(row)]->check);
            EXPECT_EQ(shown[row]->signerName, expected[std::size_t(row)]->signerName);
            EXPECT_EQ(shown[row]->nameDetail, expected[std::size_t(row)]->nameDetail);
            labels.add(signatureCheckLabel(shown[row]->check));
        }
        labels.sort(false);
        EXPECT_EQ(labels.joinIntoString(","), sortedLabels);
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
    EXPECT_EQ(controller->document.text(), before);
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
    ASSERT_NO_FATAL_FAILURE(expectEachRefused(
        {
            { "hand-made row: a date, no value, no certificate",
              "append:" + carolsSignature(
                              [](kvdoc::CompositeItem& signature)
                              {
                                  signature.removeAll("Value");
                                  signature.removeAll("Certificate");
                              }),
              "certificate is empty" },
            { "signed with a stray key whose certificate names Carol",
              "append:" + carolsSignature(
                              [&](kvdoc::CompositeItem& signature) {
                                  controllertest::signAgain(signature, strayCarol.privateKeyPem(),
                                                            strayCarol.certificateDer);
                              }),
              "a key other than the one the portal publishes for this person now" },
        },
        [&](const refusedcopies::ForgedTrailer&)
        {
            const auto told = journalTexts();
            EXPECT_TRUE(told.contains("The portal's copy of the document was refused: Not valid: " +
                                      juce::String(carol.bannerText())))
                << told;
            expectOpens();
        }));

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
    ASSERT_NO_FATAL_FAILURE(acceptListed());

    EXPECT_FALSE(controller->getIncoming().fetch(uid));
    const auto alerts = dismissAlerts().joinIntoString("\n");
    EXPECT_TRUE(alerts.contains("The portal's copy of the document was refused")) << alerts;
    EXPECT_TRUE(alerts.contains("Unchecked:")) << alerts;
    EXPECT_TRUE(documentFile().isEmpty()) << "nothing was written: " << documentFile();

    portal->clearFaults();
    // A failed read is not repeated within the minute.
    letAMinutePass();
    EXPECT_TRUE(controller->getIncoming().fetch(uid)) << dismissAlerts().joinIntoString("\n");
    EXPECT_TRUE(juce::File(documentFile()).existsAsFile());
}

// The fetched copy's name is predictable: whatever stands at a name, in a shared sticky folder too, is left as
// it is (a link pointing where it pointed; another user's file open to all, with its bytes, owner and mode), and
// the copy goes to the next name where nothing stands, with the mode of a new file of the holder's.
TEST_F(PortalCopyControllerTest, AFetchedCopyGoesOnlyWhereNothingStands)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    controller->stopBackgroundWork();
    const auto fetched = bytesOf(file);
    ASSERT_TRUE(file.deleteFile());
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 01777), 0);
    const auto victim = folder.getChildFile("victim.txt");
    ASSERT_TRUE(victim.replaceWithText("the user's own file"));
    ASSERT_TRUE(victim.createSymbolicLink(file, true));
    const auto sibling = [&](int number)
    {
        return file.getParentDirectory().getChildFile(file.getFileNameWithoutExtension() + "_" + juce::String(number) +
                                                      ".kvx");
    };
    const auto others = sibling(2);
    ASSERT_TRUE(others.replaceWithText("another user's document"));
    ASSERT_EQ(::chmod(others.getFullPathName().toRawUTF8(), 0666), 0);
    // Tests run as root: the file is given to nobody, whose file a rename by root would replace.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ASSERT_EQ(::chown(others.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }

    const mode_t previousMask = ::umask(022);
    controller->getIncoming().fetchAndLoad(uid);
    ::umask(previousMask);
    dismissAlerts();
    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(file.getLinkedTarget(), victim) << "the link points where it pointed";
    EXPECT_EQ(victim.loadFileAsString(), "the user's own file");
    EXPECT_EQ(others.loadFileAsString(), "another user's document");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(others.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    if (root)
    {
        EXPECT_EQ(status.st_uid, 65534u);
    }

    const auto next = sibling(3);
    EXPECT_EQ(bytesOf(next), fetched) << "the copy went to the next name where nothing stands";
    ASSERT_EQ(::stat(next.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "the mode of a new file, less the umask";
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(controller->document.text(), fetched);
}

// The copy fetched after Accept is written without the local parts that came with it.
TEST_F(PortalCopyControllerTest, TheFetchedCopyIsWrittenWithoutLocalParts)
{
    fault(kvportal::Route::StoreDocument, kvportal::FaultAction::transformReply("append:" + note()));
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    const auto fetched = bytesOf(file);
    EXPECT_EQ(fetched.find("IBAN"), std::string::npos) << "the note stayed out of the file";
    EXPECT_EQ(controller->document.text(), fetched);
    portal->clearFaults();
    expectOpens();
}
} // namespace

namespace
{
// A tick that merges checks the merged document once: the gate's check of the new signature is the rows' check.
// Erin's signature makes every check ask the portal's directory once, so the directory's requests count them.
TEST_F(PortalCopyControllerTest, AMergingTickChecksTheDocumentOnceAndShowsWhatAFreshCheckShows)
{
    ASSERT_NO_FATAL_FAILURE(openWithTheStrangersSignature());
    const auto before = bytesOf(file);
    portalAddsCarolsSignature();
    const auto mark = portal->lastRequestSequence();

    controller->queueJob("progress", &AppController::updateProgress);
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return workerIdle() && controller->views.signatureList.size() == 3 && rowsChecked(); }, patience))
        << journalTexts();
    EXPECT_EQ(signatureCount(bytesOf(file)), signatureCount(before) + 1) << "Carol's signature was merged";
    EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::Directory), 1) << "one check on the merging tick";
    expectRowsOfAFreshCheck();
}

// The display's check of a file is still on its way when the file is shown again: its verdicts, made on the text
// that is no longer shown, never take the place of the rows shown. Both checks ask the directory, which holds each
// request: the first is let go while the second is held, so that the rows are seen between the two.
TEST_F(PortalCopyControllerTest, TheDisplaysCheckOfATextLeftMeanwhileNeverSetsTheRowsShown)
{
    ASSERT_NO_FATAL_FAILURE(openWithTheStrangersSignature());
    fault(kvportal::Route::Directory, kvportal::FaultAction::hold());
    controller->loadDocumentFile(file.getFullPathName());
    controller->deleteProgressTimer();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 1; }, patience));
    controller->loadDocumentFile(file.getFullPathName());
    controller->deleteProgressTimer();
    ASSERT_EQ(controller->views.signatureList.size(), 2);
    ASSERT_FALSE(rowsChecked());

    // The first check ends and posts its verdicts; the second waits on the directory.
    portal->releaseHeld();
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return controller->background().pool().getNumJobs() == 1 && portal->heldCount() == 1; }, patience));
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_FALSE(rowsChecked()) << "the verdicts on the text left were shown on the rows of the text shown";

    portal->clearFaults();
    portal->releaseHeld();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle() && rowsChecked(); }, patience));
    expectRowsOfAFreshCheck("Not valid:,Signed:");
}
} // namespace

namespace
{
// Each way a portal copy could take away or change what Dave's file holds signed or sealed, served as the portal's
// trailer once the portal completes the document: the controller's own rule over the real merge and the real check
// refuses it with the file, the rows and the Envelope as they were, and the Journal line names what it would have
// taken; the genuine copy merges after.
TEST_F(PortalCopyControllerTest, ACopyThatWouldTakeAwayWhatTheFileHoldsSignedOrSealedIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    // Carol's signature, made with her own key, beside Alice's: a counterparty's signature the file holds.
    auto bytes = bytesOf(file) + signatureOf(*demoWorld().person("carol"));
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    controller->loadDocumentFile(file.getFullPathName());
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return workerIdle() && controller->views.signatureList.size() == 2 && rowsChecked(); }, patience));
    dismissAlerts();
    const auto before = bytesOf(file);
    const auto shownBefore = shownState();
    ASSERT_TRUE(shownBefore.contains("Signed: Mrs Alice Durand")) << shownBefore;
    // The signed rows among the file's signatures (invitations may stand between them).
    std::vector<std::size_t> signedAt;
    const auto signers = controller->services.parser->parseDocumentCopy(before, controller->getCardHolder().getUserId())
                             ->getSignatories();
    for (std::size_t index = 0; index < signers.size(); ++index)
        if (kvservice::isSigned(*signers[index]))
            signedAt.push_back(index);
    ASSERT_EQ(signedAt.size(), 2u);
    const auto alice = widetext::toJuce(signers[signedAt[0]]->getName());
    const auto carol = widetext::toJuce(signers[signedAt[1]]->getName());

    // The Journal line says what the copy would have taken.
    const auto taken = TRANS("it would take away or change the signature of %s");
    const std::vector<refusedcopies::ForgedTrailer> attacks = {
        { "Alice's signature an unfilled invitation again", "replace-items:Doc%Signature=" + unfilledAgain(signedAt[0]),
          taken.replace("%s", alice) },
        { "Carol's signature an unfilled invitation again",
          "replace-items:Doc%Signature=" + heldSignature(signedAt[0]) + unfilledAgain(signedAt[1]),
          taken.replace("%s", carol) },
        { "the service order rewritten under the seal",
          "append:" + newerOfFile("Snd%ServiceOrder",
                                  [](kvdoc::CompositeItem& order)
                                  {
                                      order.removeAll("Subject");
                                      order.addChild(
                                          std::make_unique<kvdoc::TextItem>("Subject", u"Sale of the house"));
                                  }),
          TRANS("it would change what the sender's seal covers: %s")
              .replace("%s", TRANS("the service order (reference, subject, addressees)")) },
        { "a newer seal", "append:" + newerOfFile("Snd%SenderSeal", [](kvdoc::CompositeItem&) {}),
          TRANS("it would change what the sender's seal covers: %s").replace("%s", TRANS("the seal itself")) },
        { "Alice's signature sent twice", "duplicate-item:Doc%Signature",
          TRANS("it would add the signature of %s a second time").replace("%s", alice) },
        { "a notice naming another sender",
          "replace-items:Doc%RegisteredDeliveryNotice=" +
              newerOfFile("Doc%RegisteredDeliveryNotice",
                          [](kvdoc::CompositeItem& notice)
                          {
                              auto& person =
                                  notice.getChildAs<kvdoc::CompositeItem>("Sender").getChildAs<kvdoc::CompositeItem>(
                                      "NaturalPerson");
                              person.removeAll("FirstName");
                              person.removeAll("Surname");
                              person.addChild(std::make_unique<kvdoc::TextItem>("FirstName", u"Bob"));
                              person.addChild(std::make_unique<kvdoc::TextItem>("Surname", u"Builder"));
                          }),
          TRANS("its notice names a sender who is not the seal's signer") },
        { "Dave's token replaced", "append:" + forgedToken("Rcp%Token"),
          TRANS("it would replace or remove your own token") },
    };
    ASSERT_NO_FATAL_FAILURE(
        expectEachRefused(attacks,
                          [&](const refusedcopies::ForgedTrailer& attack)
                          {
                              EXPECT_TRUE(journalTexts().contains(
                                  TRANS("The portal's copy of the document was refused: ") + attack.said));
                              EXPECT_EQ(shownState(), shownBefore) << "the rows and the Envelope are as they were";
                          }));
    ASSERT_NO_FATAL_FAILURE(expectTheGenuineMerged());
    EXPECT_EQ(signatureCount(bytesOf(file)), 2) << "Alice's and Carol's signatures stay";
    expectOpens();
}

// The gate reads every portal row whole and keeps one row to a cell: a row whose signing cell or signatory is
// encrypted (the latter one the parser cannot read), a row of another signatory in Alice's cell under her
// sequence, and an unfilled row for Alice in her signed cell under another version-tag sequence (which would read
// "to be signed" beside her signature for good), are each refused with words in the Journal line, the file byte for
// byte as it was; the genuine copy merges after.
TEST_F(PortalCopyControllerTest, ARowThatCannotBeReadOrWouldBeASecondRowOfItsCellIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    const auto signers =
        controller->services.parser->parseDocumentCopy(bytesOf(file), controller->getCardHolder().getUserId())
            ->getSignatories();
    const auto aliceAt =
        std::find_if(signers.begin(), signers.end(), [](const auto& signer) { return kvservice::isSigned(*signer); });
    ASSERT_NE(aliceAt, signers.end());
    const auto aliceIndex = std::size_t(aliceAt - signers.begin());
    const auto alice = widetext::toJuce((*aliceAt)->getName());
    const auto otherSequence = [](kvdoc::CompositeItem& signature)
    {
        auto& stamp = signature.getChildAs<kvdoc::CompositeItem>("VersionTag");
        const auto sequence = stamp.getInteger("Sequence");
        stamp.removeAll("Sequence");
        stamp.addChild(std::make_unique<kvdoc::IntegerItem>("Sequence", sequence + 7));
    };
    auto encryptedCell = newerOfFile("Doc%Signature", otherSequence, aliceIndex);
    const std::string plainCell = "{SigningCell~";
    const auto cellAt = encryptedCell.find(plainCell);
    ASSERT_NE(cellAt, std::string::npos);
    encryptedCell[cellAt + plainCell.size() - 1] = char(kvdoc::ItemMarker_Encrypted);

    // A row the parser itself cannot read: the copy is refused before anything of it is compared.
    auto encryptedSignatory = newerOfFile("Doc%Signature", otherSequence, aliceIndex);
    const std::string plainSignatory = "{Signatory~";
    const auto signatoryAt = encryptedSignatory.find(plainSignatory);
    ASSERT_NE(signatoryAt, std::string::npos);
    encryptedSignatory[signatoryAt + plainSignatory.size() - 1] = char(kvdoc::ItemMarker_Encrypted);

    const std::vector<refusedcopies::ForgedTrailer> attacks = {
        { "a row whose signing cell is encrypted", "append:" + encryptedCell,
          TRANS("a signature row it carries cannot be read") },
        { "a row whose signatory is encrypted", "append:" + encryptedSignatory,
          TRANS("it is not a readable document") },
        { "Bob's row in Alice's cell under her sequence, beside hers",
          "append:" + newerOfFile(
                          "Doc%Signature",
                          [](kvdoc::CompositeItem& signature)
                          {
                              controllertest::replaceBinary(signature.getChildAs<kvdoc::CompositeItem>("Signatory"),
                                                            "Banner", demoWorld().person("bob")->bannerBytes);
                          },
                          aliceIndex),
          TRANS("it would add a second signature row in the cell of %s").replace("%s", alice) },
        { "Alice's cell unfilled again under another sequence",
          "append:" +
              newerOfFile("Doc%Signature",
                          [&](kvdoc::CompositeItem& signature)
                          {
                              for (const char* tag : { "DateSigned", "Value", "Certificate", "Consent", "ConsentKey" })
                                  signature.removeAll(tag);
                              otherSequence(signature);
                          }),
          TRANS("it would add a second signature row in the cell of %s").replace("%s", alice) },
    };
    ASSERT_NO_FATAL_FAILURE(expectEachRefused(attacks));
    ASSERT_NO_FATAL_FAILURE(expectTheGenuineMerged());
}

// A copy the comparison cannot order with the file (here its notice names another copy of the registration) is
// said to be so on the Journal line, once while the line shows it, and nothing of it is taken.
TEST_F(PortalCopyControllerTest, ACopyThatCannotBeOrderedWithTheFileIsSaidOnceAndNotTaken)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    const auto before = bytesOf(file);
    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
    fault(kvportal::Route::StoreTrailer,
          kvportal::FaultAction::transformReply("replace-items:Doc%RegisteredDeliveryNotice=" +
                                                newerOfFile("Doc%RegisteredDeliveryNotice",
                                                            [](kvdoc::CompositeItem& notice)
                                                            {
                                                                notice.removeAll("CopyNumber");
                                                                notice.addChild(std::make_unique<kvdoc::TextItem>(
                                                                    "CopyNumber", u"00009"));
                                                            })));
    const auto said = TRANS("The portal's copy is of another document than this file: nothing of it was taken");
    ASSERT_TRUE(aTickTookTheTrailerSince(portal->lastRequestSequence(), true));
    ASSERT_TRUE(journalTexts().contains(said)) << journalTexts();
    // Later ticks serve the same copy: the line keeps the time it was first found (here one long past).
    const juce::String firstFound = "@1999-01-01 00:00 - " + said;
    viewcalls::setJournalInfo(controller->views, firstFound);
    ASSERT_TRUE(aTickTookTheTrailerSince(portal->lastRequestSequence(), true));
    ASSERT_TRUE(aTickTookTheTrailerSince(portal->lastRequestSequence(), true));
    EXPECT_TRUE(journalTexts().contains(firstFound)) << journalTexts();
    EXPECT_EQ(bytesOf(file), before) << "nothing of the copy was taken";
    EXPECT_EQ(controller->document.text(), before);
    ASSERT_NO_FATAL_FAILURE(expectTheGenuineMerged());
}
} // namespace

namespace
{
/** The verdicts a refresh keeps: what a tick checks, and when it asks the portal's directory. */
class KeptVerdictsTest : public PortalCopyControllerTest
{
protected:
    /**
        Dave's accepted document, not monitored, opened afresh by a session that has not read the directory yet
        while the directory is closed: its rows are checked and left unchecked.
    */
    void openWithTheDirectoryClosed()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
        click("av_Refresh(off)");
        ASSERT_FALSE(controller->document.isMonitoring());
        controller->services.signatureChecker = std::make_shared<kvservice::SignatureChecker>(
            controller->services.comms, controller->services.authentication);
        useTestClock(*controller->services.signatureChecker);
        fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "directory closed"));
        controller->loadDocumentFile(file.getFullPathName());
        click("av_Refresh(off)");
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle() && rowsChecked(); }, patience));
        dismissAlerts();
    }

    /** The rows' labels in order, joined by commas. */
    juce::String labels() const
    {
        juce::StringArray shown;
        for (auto* entry : controller->views.signatureList)
            shown.add(signatureCheckLabel(entry->check));
        return shown.joinIntoString(",");
    }

    juce::String details() const
    {
        juce::StringArray shown;
        for (auto* entry : controller->views.signatureList)
            shown.add(juce::String(kvutils::toUtf8(entry->nameDetail).c_str()));
        return shown.joinIntoString(" | ");
    }

    juce::String warningLine() const
    {
        if (controller->views.envelopeView == nullptr)
            return "<no envelope>";
        for (auto* child : controller->views.envelopeView->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && child->getName() == "warningLabel")
                return label->getText();
        return "<no warning line>";
    }

    /** One progress tick, run to its end and its rows shown. */
    void tick()
    {
        // A tick the monitoring timer queued before it was stopped ends first: one progress job at a time.
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle(); }, patience));
        const auto mark = portal->lastRequestSequence();
        controller->queueJob("progress", &AppController::updateProgress);
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return portal->countRequestsSince(mark, kvportal::Route::StoreTrailer) >= 1 && workerIdle(); },
            patience));
        // What the tick posted is shown once the message thread took it.
        drainMessages();
        ASSERT_TRUE(rowsChecked());
    }
};

// A refresh that does not merge shows the verdicts it has: no check, so no request to the directory even with a
// signer the directory does not hold, at every look a minute later.
TEST_F(KeptVerdictsTest, TenTicksThatDoNotMergeMakeNoCheckAndNoDirectoryRequest)
{
    ASSERT_NO_FATAL_FAILURE(openWithTheStrangersSignature());
    // The first tick merges what the portal journaled since the fetch (Dave's opening).
    ASSERT_NO_FATAL_FAILURE(tick());
    const auto shown = labels();
    EXPECT_EQ(shown, "Signed:,Not valid:") << details();
    const auto settled = bytesOf(file);
    const auto mark = portal->lastRequestSequence();
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(tick());
        EXPECT_EQ(labels(), shown);
    }
    EXPECT_EQ(bytesOf(file), settled) << "nothing was merged";
    EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::StoreTrailer), 10) << "every tick asked for the notice";
    EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::Directory), 0) << "no tick checked the signatures";
}

// The directory down when the document is shown: its rows and the seal stay unchecked, asked about again once a
// minute whatever the monitoring; the first check after the directory answers shows them signed and takes the
// seal's doubt back.
TEST_F(KeptVerdictsTest, UncheckedRowsAndTheSealsDoubtTurnSignedWithinOneCheckOnceTheDirectoryAnswers)
{
    ASSERT_NO_FATAL_FAILURE(openWithTheDirectoryClosed());
    EXPECT_EQ(labels(), "Unchecked:") << details();
    EXPECT_TRUE(warningLine().contains("The sender's seal could not be checked")) << warningLine();
    EXPECT_TRUE(controller->background().isRunning(BackgroundWork::Timer::recheck));

    for (int down = 0; down < 2; ++down)
    {
        SCOPED_TRACE(down);
        const auto mark = portal->lastRequestSequence();
        letAMinutePass();
        // The unchecked rows' own timer asks, once, with monitoring off.
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return portal->countRequestsSince(mark, kvportal::Route::Directory) == 1 && workerIdle(); },
            patience));
        controller->signatureCheck->queueAgain(ShownSignatureCheck::Asked::timer);
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle(); }, patience));
        drainMessages();
        EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::Directory), 1)
            << "not asked again within the minute";
        EXPECT_EQ(labels(), "Unchecked:") << details();
        EXPECT_TRUE(warningLine().contains("could not be checked")) << warningLine();
    }

    portal->clearFaults();
    const auto mark = portal->lastRequestSequence();
    letAMinutePass();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return labels() == "Signed:"; }, patience)) << details();
    EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::Directory), 1);
    EXPECT_FALSE(warningLine().contains("seal")) << warningLine();
    EXPECT_FALSE(controller->background().isRunning(BackgroundWork::Timer::recheck));
}

// Pressing Refresh asks at once about the rows that could not be checked, without waiting out the minute.
TEST_F(KeptVerdictsTest, RefreshAsksAtOnceAboutUncheckedRows)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    controller->services.signatureChecker =
        std::make_shared<kvservice::SignatureChecker>(controller->services.comms, controller->services.authentication);
    useTestClock(*controller->services.signatureChecker);
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "directory closed"));
    controller->loadDocumentFile(file.getFullPathName());
    controller->deleteProgressTimer();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle() && rowsChecked(); }, patience));
    dismissAlerts();
    ASSERT_EQ(labels(), "Unchecked:") << details();

    portal->clearFaults();
    click("av_Refresh(on)");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return labels() == "Signed:"; }, patience)) << details();
    EXPECT_FALSE(warningLine().contains("seal")) << warningLine();
}

// Carol's key renewed at the portal during the session: once the portal may be asked again, the next check sees
// it, and the portal's copy that brings her signature made with the new key is merged. A signature made with a
// key the portal no longer publishes says so, not that it is forged.
TEST_F(KeptVerdictsTest, AKeyRenewedMidSessionIsSeenAtTheNextCheckAndItsSignatureMerged)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndWatch());
    controller->deleteProgressTimer();
    const auto before = bytesOf(file);
    const auto& renewedCarol = controllertest::strayPerson("carol");
    portal->renewCertificate("carol", renewedCarol.certificateDer);
    rewriteTrailers(signatureOf(renewedCarol));
    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);

    // Within the minute the directory read at the fetch is the portal's answer.
    ASSERT_NO_FATAL_FAILURE(tick());
    EXPECT_TRUE(journalTexts().contains("a key other than the one the portal publishes for this person now"))
        << journalTexts();
    EXPECT_EQ(bytesOf(file), before);

    // Alice renews her key too: the read that Carol's signature asks for shows hers made with another key.
    portal->renewCertificate("alice", controllertest::strayPerson("alice").certificateDer);
    const auto mark = portal->lastRequestSequence();
    letAMinutePass();
    ASSERT_NO_FATAL_FAILURE(tick());
    EXPECT_EQ(portal->countRequestsSince(mark, kvportal::Route::Directory), 1);
    EXPECT_EQ(stateOf(bytesOf(file)), DocumentUserState::Final) << journalTexts();
    EXPECT_EQ(signatureCount(bytesOf(file)), signatureCount(before) + 1) << "Carol's signature was merged";
    EXPECT_EQ(labels(), "Not valid:,Signed:") << details();
    EXPECT_TRUE(details().contains("made with a key other than the one the portal publishes for this person now"))
        << details();
}
} // namespace

namespace
{
/** A later start that connects, sends the header of a line and then says nothing until told to go. */
class SilentLaterStart
{
public:
    SilentLaterStart(const std::string& runFolder, int cap)
        : talker(
              [this, runFolder, cap]
              {
                  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cap);
                  bool read = false;
                  auto connection = headeronlypeer::connectWithHeaderRead(runFolder, until, read);
                  if (!connection.isValid())
                      return;
                  // Waiting once the channel has read the header: it now waits for the rest, which never comes.
                  waiting = read;
                  while (!told && std::chrono::steady_clock::now() < until)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
              })
    {
    }

    ~SilentLaterStart()
    {
        told = true;
        talker.join();
    }

    SilentLaterStart(const SilentLaterStart&) = delete;
    SilentLaterStart& operator=(const SilentLaterStart&) = delete;

    bool isWaiting() const { return waiting.load(); }

private:
    std::atomic<bool> waiting { false };
    std::atomic<bool> told { false };
    std::thread talker;
};

// The quit is decided while a progress tick waits on the portal, the unchecked rows' timer runs and a later start
// has connected and says nothing. The decision waits for none of them and stops every timer at once; the tick,
// let go at the decision, merges the portal's copy after it: that merge still reaches the file, and the end comes.
TEST_F(KeptVerdictsTest, AQuitDecidedWhileAMergingTickWaitsStopsEveryTimerAndTheTicksMergeStillReachesTheFile)
{
    ASSERT_NO_FATAL_FAILURE(openWithTheDirectoryClosed());
    ASSERT_TRUE(controller->background().isRunning(BackgroundWork::Timer::recheck))
        << "the unchecked rows have their own timer";
    portal->clearFaults();

    // The tick's first request waits; behind it the portal's copy brings Carol's signature.
    kvportal::FaultRule firstHeld;
    firstHeld.route = kvportal::Route::Any;
    firstHeld.times = 1;
    firstHeld.action = kvportal::FaultAction::hold();
    portal->addFault(firstHeld);
    portalAddsCarolsSignature();
    const auto before = bytesOf(file);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return workerIdle(); }, patience));
    letAMinutePass();
    controller->queueJob("progress", &AppController::updateProgress);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 1; }, patience));

    const auto runFolder = folder.getChildFile("run");
    ASSERT_TRUE(runFolder.createDirectory());
    ::chmod(runFolder.getFullPathName().toRawUTF8(), 0700);
    auto channel = singleinstance::claim(runFolder.getFullPathName().toStdString(), {});
    ASSERT_EQ(channel.outcome, singleinstance::Outcome::listening);
    std::atomic<int> linesReceived { 0 };
    channel.server->start([&](const juce::String&, std::shared_ptr<singleinstance::Reply>) { ++linesReceived; });
    SilentLaterStart laterStart(runFolder.getFullPathName().toStdString(), patience);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return laterStart.isWaiting(); }, patience));

    bool decided = false;
    bool timersAtDecision = true;
    bool tickEnded = false;
    controller->onQuitDecided = [&]
    {
        decided = true;
        timersAtDecision = controller->background().isRunning(BackgroundWork::Timer::recheck) ||
                           controller->background().isRunning(BackgroundWork::Timer::progress) ||
                           controller->background().isRunning(BackgroundWork::Timer::incoming) ||
                           controller->sending.isArmed() ||
                           controller->background().isRunning(BackgroundWork::Timer::card);
        channel.server.reset();
        // The portal answers now: the tick merges after the decision.
        portal->releaseHeld();
        tickEnded =
            guitest::pumpMessagesUntil([&] { return workerIdle(); }, patience) && guitest::deliverPostedMessages();
    };
    int quits = 0;
    controller->quitRequest = [&] { ++quits; };
    juce::MessageManager::callAsync([this] { click("av_Exit"); });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return quits > 0; }, patience)) << "the quit never ended";

    ASSERT_TRUE(decided);
    EXPECT_FALSE(timersAtDecision) << "a timer still ran once the quit was decided";
    ASSERT_TRUE(tickEnded) << "the tick never ended";
    EXPECT_EQ(controller->background().ticksAfterQuit(), 0) << "a timer fired after the decision";
    EXPECT_EQ(signatureCount(bytesOf(file)), signatureCount(before) + 1)
        << "the merge the running tick put in memory never reached its file";
    EXPECT_TRUE(bytesOf(file) == controller->document.text()) << "the file holds other than the text in memory";
    EXPECT_EQ(linesReceived.load(), 0);
    EXPECT_EQ(quits, 1);
}
} // namespace

namespace
{
/** Dave's desk in the language of the parameter; each language runs in a process of its own. */
class FetchFailureLineTest : public desklanguage::InParameterLanguage<PortalCopyControllerTest>
{
protected:
    juce::String envelopeLine() const
    {
        if (controller->views.envelopeView == nullptr)
            return "<no envelope>";
        for (auto* child : controller->views.envelopeView->getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*>(child);
                editor != nullptr && child->getName() == "infoText")
                return editor->getText();
        return "<no information line>";
    }
};

// A copy the gate refuses came over a sound connection: the Incoming list names it below the incoming documents,
// with why and the refusal's own line, and no Retry is offered against the refusal's words; a fetch that gets
// no copy still offers Retry and asks for the connection to be checked.
TEST_P(FetchFailureLineTest, ARefusedCopyIsNamedBelowTheIncomingListAndOnlyAMissingOneOffersRetry)
{
    const juce::String refused = TRANS("The portal's copy of the document was refused: ");
    const juce::String notFetched =
        TRANS(" - Document (%s) failed to fetch, not lost, check your Internet connection and Retry")
            .upToFirstOccurrenceOf("(", false, false);
    if (juce::String(GetParam()) == "fr")
    {
        ASSERT_NE(refused, "The portal's copy of the document was refused: ") << "the French table is in use";
    }

    ASSERT_NO_FATAL_FAILURE(acceptListed());

    // The copy's signatures cannot be checked: the portal's directory does not answer.
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "closed"));
    controller->getIncoming().fetchAndLoad(uid);
    dismissAlerts();
    const auto row = acceptedCopyShown(uid);
    ASSERT_TRUE(row.has_value()) << "the refused copy is named below the Incoming list";
    EXPECT_EQ(row->reference, "AD-2027-005");
    EXPECT_EQ(row->subject, "Works contract 2027");
    EXPECT_TRUE(row->detail.contains(refused + TRANS("Unchecked:"))) << row->detail;
    EXPECT_TRUE(row->why.contains(TRANS("Its copy was refused: a signature could not be checked against the portal's "
                                        "directory. It is fetched again once the directory changes for this person.")))
        << row->why;
    EXPECT_FALSE(envelopeLine().contains(notFetched)) << envelopeLine();
    EXPECT_NE(viewcalls::getDocUid(controller->views), uid) << "the Envelope does not offer Retry for a refused copy";
    EXPECT_TRUE(documentFile().isEmpty()) << "nothing was written: " << documentFile();

    // No copy comes: the Envelope offers Retry.
    portal->clearFaults();
    fault(kvportal::Route::StoreDocument, kvportal::FaultAction::status(503, "closed"));
    controller->getIncoming().fetchAndLoad(uid);
    dismissAlerts();
    EXPECT_TRUE(envelopeLine().contains(notFetched + "(" + uid + ")")) << envelopeLine();
    EXPECT_FALSE(envelopeLine().contains(refused)) << envelopeLine();
    EXPECT_EQ(viewcalls::getDocUid(controller->views), uid);
    EXPECT_EQ(acceptedCopiesPanel(), nullptr) << "the Envelope is in front, not the Incoming list";
    EXPECT_TRUE(documentFile().isEmpty()) << "nothing was written: " << documentFile();
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, FetchFailureLineTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
