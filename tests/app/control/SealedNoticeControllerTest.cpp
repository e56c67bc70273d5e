// What the portal's copy may say beside the seal of Dave's file, through the real controller, the real merge and
// check, against the portal emulator whose faults rewrite the trailer: the registration notice says what the sealed
// service order says, and no row comes in a cell the sealed document does not hold. A file whose notice says
// otherwise shows the order's words, and a warning, in the holder's language.

#include "app/control/gate/SealedNotice.h"
#include "app/text/WideText.h"
#include "model/document/Tarnil.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DefaultItemFormat.h"
#include "services/parser/DocumentCopy.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/DeskInLanguage.h"
#include "tests/app/control/RefusedCopyDesk.h"
#include "tests/app/control/SignatureForgery.h"
#include "tools/portal/PortalEmulator.h"
#include "views/envelope/EnvelopeView.h"
#include "views/signatures/IncomingDocumentEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{
using controllertest::bytesOf;
using controllertest::demoWorld;

using refusedcopies::refusedCopyPatience;
using refusedcopies::writtenPlain;

/** The child of the tag made to hold the one item given. */
void replaceChild(kvdoc::CompositeItem& parent, const std::string& tag, std::unique_ptr<kvdoc::Item> item)
{
    parent.removeAll(tag);
    parent.addChild(std::move(item));
}

/** The notice's addressees less the last one: a notice that no longer names one the sender addressed. */
void dropLastAddressee(kvdoc::CompositeItem& notice)
{
    auto& addressees = notice.getChildAs<kvdoc::CompositeItem>("Addressees");
    auto kept = std::make_unique<kvdoc::CompositeItem>("Addressees");
    const auto count = addressees.getChildren().size();
    for (std::size_t index = 0; index + 1 < count; ++index)
        kept->addClone(addressees.getChildren().childAtIndex(index));
    notice.removeAll("Addressees");
    notice.addChild(std::move(kept));
}

/** A sealed document's skeleton: a seal, an order and a notice, each order field as given. */
std::string sealedSkeleton(const std::u16string& orderSubject, const std::u16string& noticeSubject)
{
    kvdoc::CompositeItem document("KVX");
    document.addChild(std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal"));
    auto order = std::make_unique<kvdoc::CompositeItem>("Snd%ServiceOrder");
    auto notice = std::make_unique<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
    for (auto* record : { order.get(), notice.get() })
    {
        record->addChild(std::make_unique<kvdoc::TextItem>("Reference", u"REF-7"));
        record->addChild(std::make_unique<kvdoc::TextItem>("DocType", u"C01-contract"));
        record->addChild(std::make_unique<kvdoc::CompositeItem>("Addressees"));
    }
    order->addChild(std::make_unique<kvdoc::TextItem>("Subject", orderSubject));
    notice->addChild(std::make_unique<kvdoc::TextItem>("Subject", noticeSubject));
    document.addChild(std::move(order));
    document.addChild(std::move(notice));
    return document.getValueBytes(nullptr);
}

// A notice text that cannot be read is never taken as agreeing with its order: every field counts as differing.
TEST(SealedNoticeText, ATextThatCannotBeReadComparesAsDifferent)
{
    kvservice::installDefaultItemFormat();
    const auto agreeing = sealedSkeleton(u"Lease", u"Lease");
    const auto all = sealednotice::orderFields();
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    } rows[] = {
        { "agreeing", agreeing, {} },
        { "another subject", sealedSkeleton(u"Lease", u"Loan"), { "Subject" } },
        { "cut short", agreeing.substr(0, agreeing.size() - 3), all },
        { "not a document", "not a document at all", all },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sealednotice::differences(row.text), row.expected);
    }
}

class SealedNoticeControllerTest : public refusedcopies::RefusedCopyDesk
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(demoWorld(), "dave")); }

    /** Dave accepts and fetches the document, whose file holds Alice's seal; it is monitored. */
    void acceptAndMonitor()
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return controller->background().isRunning(BackgroundWork::Timer::progress); }, refusedCopyPatience))
            << "a registered document is monitored";
    }

    /** A row of the file's first signature, made the person's, in cell 9 "Guarantor", under a stamp of its own. */
    std::unique_ptr<kvdoc::Item> rowInANewCell(const kvportal::WorldPerson& person) const
    {
        kvdoc::Tarnil document;
        document.setValueBytes(bytesOf(file));
        auto row = document.findChild("Doc%Signature").clone();
        auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*row);
        controllertest::replaceBinary(signature.getChildAs<kvdoc::CompositeItem>("Signatory"), "Banner",
                                      person.bannerBytes);
        auto& cell = signature.getChildAs<kvdoc::CompositeItem>("SigningCell");
        replaceChild(cell, "Sequence", std::make_unique<kvdoc::IntegerItem>("Sequence", 9));
        replaceChild(cell, "Role", std::make_unique<kvdoc::TextItem>("Role", u"Guarantor"));
        replaceChild(signature.getChildAs<kvdoc::CompositeItem>("VersionTag"), "Sequence",
                     std::make_unique<kvdoc::IntegerItem>("Sequence", 97));
        return row;
    }

    /** An unfilled invitation for Dave in the new cell: the portal asking him to sign in a role never given. */
    std::string invitationInANewCell() const
    {
        auto row = rowInANewCell(*demoWorld().person("dave"));
        auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*row);
        for (const char* tag : { "DateSigned", "Value", "Certificate", "Consent", "ConsentKey" })
            signature.removeAll(tag);
        writtenPlain(signature);
        return kvdoc::serializeItem(signature, nullptr);
    }

    /** Carol's signature in the new cell, made with her own key: it checks valid. */
    std::string carolsSignatureInANewCell() const
    {
        const auto& carol = *demoWorld().person("carol");
        auto row = rowInANewCell(carol);
        auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*row);
        controllertest::signAgain(signature, carol.privateKeyPem(), carol.certificateDer);
        writtenPlain(signature);
        return kvdoc::serializeItem(signature, nullptr);
    }

    static std::function<void(kvdoc::CompositeItem&)> textBecomes(const std::string& tag, const std::u16string& text)
    {
        return [tag, text](kvdoc::CompositeItem& notice)
        { replaceChild(notice, tag, std::make_unique<kvdoc::TextItem>(tag, text)); };
    }

    juce::String subjectShown() const
    {
        return controller->views.envelopeView != nullptr
                   ? widetext::toJuce(controller->views.envelopeView->getSubject())
                   : juce::String("<no envelope>");
    }

    juce::String referenceShown() const
    {
        return controller->views.envelopeView != nullptr
                   ? widetext::toJuce(controller->views.envelopeView->getReference())
                   : juce::String("<no envelope>");
    }

    juce::String warningShown() const
    {
        return controller->views.envelopeView != nullptr
                   ? widetext::toJuce(controller->views.envelopeView->getWarning())
                   : juce::String("<no envelope>");
    }

    juce::String envelopeTexts() const
    {
        juce::StringArray texts;
        if (controller->views.envelopeView != nullptr)
            controllertest::collectTexts(*controller->views.envelopeView, texts);
        return texts.joinIntoString("\n");
    }
};

// Each way a portal copy could make the notice say otherwise than the sealed order, or add a row in a cell the
// sealed document does not hold, is refused with the file and the document in memory as they were, and the Journal
// line names what differed; the genuine copy merges after.
TEST_F(SealedNoticeControllerTest, ANoticeUnlikeTheSealedOrderOrARowInANewCellIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndMonitor());
    const auto noticeSays = [](const char* field)
    { return TRANS("its notice differs from the sealed service order: %s").replace("%s", TRANS(field)); };
    const auto newCell = TRANS("it would add a signature of %s in a cell the sealed document does not hold")
                             .fromFirstOccurrenceOf("%s", false, false);
    ASSERT_NO_FATAL_FAILURE(expectEachRefused({
        { "the notice's subject changed",
          "replace-items:Doc%RegisteredDeliveryNotice=" +
              newerOfFile("Doc%RegisteredDeliveryNotice",
                          textBecomes("Subject", u"Sale of the house - sign by Friday")),
          noticeSays("the subject") },
        { "the notice's reference changed",
          "replace-items:Doc%RegisteredDeliveryNotice=" +
              newerOfFile("Doc%RegisteredDeliveryNotice", textBecomes("Reference", u"URGENT-1")),
          noticeSays("the reference") },
        { "an addressee left out of the notice",
          "replace-items:Doc%RegisteredDeliveryNotice=" +
              newerOfFile("Doc%RegisteredDeliveryNotice", dropLastAddressee),
          noticeSays("the addressees") },
        { "an invitation for Dave in a new cell", "append:" + invitationInANewCell(), newCell },
        { "Carol's own signature in a new cell", "append:" + carolsSignatureInANewCell(), newCell },
    }));
    ASSERT_NO_FATAL_FAILURE(expectTheGenuineMerged());
    EXPECT_EQ(subjectShown(), demoWorld().documents.front().subject.c_str());
}

// The incoming list is the portal's word: after the accepted document is fetched, where its sealed order or its
// seal's signer says otherwise than the row accepted on, the warning line says what differed.
TEST_F(SealedNoticeControllerTest, AFetchedDocumentUnlikeTheRowAcceptedOnIsWarnedOf)
{
    const auto name = listedUid();
    std::string notice;
    ASSERT_TRUE(
        controller->services.factory->getIncomingDocumentStore()->getDeliveryNotice(notice, widetext::toWide(name)));
    const auto listed = controller->services.parser->parseDocumentCopy(notice, controller->getCardHolder().getUserId());
    const auto listRow = [&](const std::u16string& title, const std::u16string& senderName)
    {
        // The document shown empties the list: the row is put in as the listing would.
        auto* row = controller->getIncoming().entries()->add(new IncomingDocumentEntry());
        row->docUid = widetext::toWide(name);
        row->title = title;
        row->senderReference = listed->getSenderReference();
        row->senderName = senderName;
    };
    listRow(listed->getTitle(), listed->getSenderNameOnDocument());

    const juce::String differs = TRANS("The sealed document differs from the row you accepted: ");
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    EXPECT_FALSE(warningShown().contains(differs)) << "the genuine row: " << warningShown();

    // The row as a portal could have listed it: another subject and another sender, the reference as sealed.
    listRow(u"Sale of the house - sign by Friday", u"Mr Bob Builder");
    controller->getIncoming().rememberAcceptedRow(uid);
    controller->getIncoming().warnOfAcceptedRow(uid);
    const auto warning = warningShown();
    EXPECT_TRUE(warning.contains(differs)) << warning;
    EXPECT_TRUE(warning.contains(TRANS("the subject"))) << warning;
    EXPECT_TRUE(warning.contains(TRANS("the sender"))) << warning;
    EXPECT_FALSE(warning.contains(TRANS("the reference"))) << warning;
}

/** Dave's desk in the language of the parameter; each language runs in a process of its own. */
using SealedNoticeWordsTest = desklanguage::InParameterLanguage<SealedNoticeControllerTest>;

// A file whose notice says another subject and reference, and leaves an addressee out, shows the sealed order's
// subject, reference and addressees, and a warning that names what differed.
TEST_P(SealedNoticeWordsTest, ALoadedFileWhoseNoticeDiffersShowsTheOrdersWordsAndAWarning)
{
    const juce::String warning =
        TRANS("The registered notice differs from the sealed service order, whose words are shown: ");
    if (juce::String(GetParam()) == "fr")
    {
        ASSERT_NE(warning, "The registered notice differs from the sealed service order, whose words are shown: ")
            << "the French table is in use";
    }
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    controller->stopBackgroundWork();
    const auto& sealed = demoWorld().documents.front();
    const auto& bob = *demoWorld().person("bob");
    ASSERT_TRUE(envelopeTexts().contains(bob.surname.c_str())) << "the genuine notice names Bob: " << envelopeTexts();

    kvdoc::Tarnil document;
    document.setValueBytes(bytesOf(file));
    auto& notice = document.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
    textBecomes("Subject", u"Sale of the house - sign by Friday")(notice);
    textBecomes("Reference", u"URGENT-1")(notice);
    dropLastAddressee(notice);
    std::string forged;
    document.serialize(forged);
    ASSERT_TRUE(file.replaceWithData(forged.data(), forged.size()));

    controller->loadDocumentFile(file.getFullPathName());
    controller->deleteProgressTimer();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return warningShown().contains(warning); }, refusedCopyPatience))
        << warningShown();
    const auto shownWarning = warningShown();
    EXPECT_TRUE(shownWarning.contains(TRANS("the subject"))) << shownWarning;
    EXPECT_TRUE(shownWarning.contains(TRANS("the reference"))) << shownWarning;
    EXPECT_TRUE(shownWarning.contains(TRANS("the addressees"))) << shownWarning;
    EXPECT_EQ(subjectShown(), sealed.subject.c_str());
    EXPECT_EQ(referenceShown(), sealed.reference.c_str());
    const auto texts = envelopeTexts();
    EXPECT_FALSE(texts.contains("Sale of the house")) << texts;
    EXPECT_FALSE(texts.contains("URGENT-1")) << texts;
    EXPECT_TRUE(texts.contains(bob.surname.c_str())) << "the order's addressees are shown: " << texts;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, SealedNoticeWordsTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
