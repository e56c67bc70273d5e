// Parsing document texts: the registry journal, parties, tokens, the hash, directory entries and the failures.
#include "services/parser/DocumentParser.h"
#include "support/ParserFixtures.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Token.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"

#include <gtest/gtest.h>

namespace
{
using kvinterfaces::DocumentCopy;
using kvinterfaces::DocumentUserState;
using parsertest::alice;
using parsertest::bob;
using parsertest::dateAt;
using parsertest::dave;
using parsertest::DocumentBuilder;
using parsertest::Registration;

/** The stored text of one item. */
std::string itemText(const kvdoc::Item& item)
{
    // serializeItem gives the bytes an item takes in a document text, so replaceItem can splice
    // them in place of a part.
    return kvdoc::serializeItem(item, nullptr);
}

class DocumentParserTest : public ::testing::Test
{
protected:
    // Runs before each test body, so parsing and building see the installed document model.
    DocumentParserTest() { parsertest::installDocumentModel(); }

    /** bob signed, dave addressee, sealed by alice. */
    static const std::string& sealed()
    {
        // The lambda is invoked once to initialise the static text. Every test reads the same
        // sealed text: bob signed cell 1, dave is addressee, and the document is sealed.
        static const std::string text = []
        {
            DocumentBuilder builder("PS-PARSER");
            builder.invite(bob(), u"Lessor");
            builder.addAddressee(dave());
            builder.sign(1, bob());
            builder.seal();
            return builder.text();
        }();
        return text;
    }

    // The default user 8.0.0.0.4 is dave's user id, so parsed copies are seen from the addressee's
    // side unless a test says otherwise.
    std::shared_ptr<DocumentCopy> parse(const std::string& text, const std::u16string& user = u"8.0.0.0.4")
    {
        return parser.parseDocumentCopy(text, user);
    }

    /** The failure that parsing text raises, as its message; empty when it parses. */
    template <class Failure> std::string parseFailure(const std::string& text, int expectedCode)
    {
        // Only Failure is caught; any other exception escapes and fails the calling test. The
        // returned message lets callers check text while the code is checked here.
        try
        {
            parse(text);
        }
        catch (const Failure& failure)
        {
            EXPECT_EQ(failure.getCode(), expectedCode) << failure.what();
            return failure.what();
        }
        return std::string();
    }

    kvservice::DocumentParser parser;
};

TEST_F(DocumentParserTest, JournalTextListsEveryEventInChildOrder)
{
    // Explicit submission id and copy number show up in the journal header as submission~copy.
    // Events 9997 and 9998 show how the signature and addressee kinds are written.
    const std::string text = Registration(u"FEEDFACE00000001", u"00002")
                                 .status(u"2-Registered", dateAt(2024, 3, 1, 9, 30))
                                 .event({ "Event%9997%Signature",
                                          { { "Title", u"Bob Martin" },
                                            { "Address", u"<8.0.0.0.2>" },
                                            { "Phase", u"1-Consentor" },
                                            { "Detail", u"signature in cell 1 verified" } },
                                          dateAt(2024, 3, 1, 9, 31) })
                                 .addresseeEvent("9998", u"\"Dave Smith\"<8.0.0.0.4>", u"6-Pending",
                                                 u"delivered to the incoming store", dateAt(2024, 3, 1, 9, 32))
                                 .portalCopy(sealed());
    // An event of a kind that the schema does not know, as another registry might write it.
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    // The Remark event holds a date and a Note field; it is appended after the known events in
    // Doc%Journal.
    auto remark = std::make_unique<kvdoc::CompositeItem>("Event%9999%Remark");
    auto at = std::make_unique<kvdoc::DateTimeItem>(dateAt(2024, 3, 1, 9, 33));
    remark->addChild(std::move(at));
    remark->addChild(std::make_unique<kvdoc::TextItem>("Note", u"not shown"));
    document.getChildAs<kvdoc::CompositeItem>("Doc%Journal").addChild(std::move(remark));

    const auto copy = parse(document.getValueBytes(nullptr));
    // Each line is number~date, then the kind in brackets, then the event's fields joined by ", ".
    // The status record shows status, then " : ", then its detail, and the addressee's text is
    // prefixed "TO:". The unknown Remark keeps only its number, date and kind; its Note is not
    // printed.
    EXPECT_EQ(copy->getJournal(), u"DOCUMENT [FEEDFACE00000001~00002] JOURNAL\n"
                                  u"0000~2024-03-01 09:30 [Document] 2-Registered : Document partition EMU1\n"
                                  u"9997~2024-03-01 09:31 [Signature] Bob Martin, <8.0.0.0.2>, 1-Consentor, "
                                  u"signature in cell 1 verified\n"
                                  u"9998~2024-03-01 09:32 [Addressee] TO:\"Dave Smith\"<8.0.0.0.4>, 6-Pending, "
                                  u"delivered to the incoming store\n"
                                  u"9999~2024-03-01 09:33 [Remark] ");
}

TEST_F(DocumentParserTest, FirstDocumentEventDecidesTheState)
{
    struct Case
    {
        std::u16string status;
        std::u16string laterStatus;
        DocumentUserState expected;
    };
    // laterStatus always differs from status in the mapping, so picking the later event instead of
    // the first would fail a case. 3-Completed and 5-Archived both map to Final. An empty status
    // falls back to UnderDistribution even though a later event says 6-Rejected.
    const Case cases[] = {
        { u"1-Received", u"3-Completed", DocumentUserState::Sealed },
        { u"2-Registered", u"6-Rejected", DocumentUserState::UnderDistribution },
        { u"3-Completed", u"2-Registered", DocumentUserState::Final },
        { u"4-Executed", u"2-Registered", DocumentUserState::Executed },
        { u"6-Rejected", u"2-Registered", DocumentUserState::Rejected },
        { u"5-Archived", u"2-Registered", DocumentUserState::Final },
        { u"", u"6-Rejected", DocumentUserState::UnderDistribution },
    };
    for (const Case& testCase : cases)
    {
        const std::string text =
            Registration()
                .status(testCase.status)
                .event({ "Event%9999%Document", { { "Event", testCase.laterStatus }, { "Detail", u"later" } }, {} })
                .portalCopy(sealed());
        EXPECT_EQ(parse(text)->getDocumentState(), testCase.expected) << kvutils::toUtf8(testCase.status);
    }
}

TEST_F(DocumentParserTest, JournalWithoutDocumentEvent)
{
    const std::string text =
        Registration()
            .withoutStatusRecord()
            .addresseeEvent("9999", u"\"Bob Martin\"<8.0.0.0.2>", u"2-Accepted", u"accepted by the addressee")
            .portalCopy(sealed());
    const auto copy = parse(text);
    // With no status record the state falls back to UnderDistribution and no partition is found.
    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::UnderDistribution);
    EXPECT_TRUE(copy->getPartitionId().empty());
    // The only event is addressed to bob's address, not dave's. Dave's addressee therefore keeps
    // status 6 "no show yet", and with no status record there is no date to give it.
    const auto addressee = copy->getAddressees().front();
    EXPECT_EQ(addressee->getStatus(), 6);
    EXPECT_EQ(addressee->getStatusReason(), u"no show yet");
    EXPECT_TRUE(addressee->getStatusDate().isNull());
}

TEST_F(DocumentParserTest, AddresseeWithoutEventTakesTheStatusRecordsDate)
{
    const auto copy = parse(Registration().status(u"2-Registered", dateAt(2024, 5, 6, 7, 8)).portalCopy(sealed()));
    const auto addressee = copy->getAddressees().front();
    EXPECT_EQ(addressee->getStatus(), 6);
    EXPECT_EQ(addressee->getStatusReason(), u"no show yet");
    // With no matching event, the addressee's date comes from the status record set just above.
    EXPECT_EQ(addressee->getStatusDate().formatShort(), "2024-05-06 07:08");
}

TEST_F(DocumentParserTest, AddresseeStatusComesFromTheFirstEventEndingWithItsAddress)
{
    struct Case
    {
        const char* name;
        std::u16string addressedTo;
        bool decides;
    };
    // Only the first two forms count as addressed to dave. The others contain, repeat or end like
    // the address, and fall through to the second event. The leading number of the event's status
    // becomes getStatus: 2-Accepted gives 2, 1-Refused gives 1.
    const Case cases[] = {
        { "name and address", u"\"Dave Smith\"<8.0.0.0.4>", true },
        { "address alone", u"<8.0.0.0.4>", true },
        { "address not at the end", u"<8.0.0.0.4> and more", false },
        { "address twice", u"<8.0.0.0.4><8.0.0.0.4>", false },
        { "shorter text", u"0.4>", false },
        { "another address ending alike", u"<18.0.0.0.4>", false },
    };
    for (const Case& testCase : cases)
    {
        const std::string text =
            Registration()
                .addresseeEvent("9998", testCase.addressedTo, u"2-Accepted", u"first", dateAt(2024, 4, 1, 12, 0))
                .addresseeEvent("9999", u"<8.0.0.0.4>", u"1-Refused", u"second")
                .portalCopy(sealed());
        const auto addressee = parse(text)->getAddressees().front();
        EXPECT_EQ(addressee->getStatus(), testCase.decides ? 2 : 1) << testCase.name;
        EXPECT_EQ(addressee->getStatusReason(), testCase.decides ? u"first" : u"second") << testCase.name;
    }
}

TEST_F(DocumentParserTest, PartitionComesFromTheStatusRecordDetail)
{
    struct Case
    {
        std::string tag;
        std::u16string detail;
        std::u16string partition;
    };
    // The detail must begin with "Document partition ", and the rest, spaces included, is the
    // partition: "Zone 3" stays whole. The tags 0000 and 0003 yield a partition; 0010 does not.
    const Case cases[] = {
        { "Event%0000%Document", u"Document partition ACME-7", u"ACME-7" },
        { "Event%0003%Document", u"Document partition Zone 3", u"Zone 3" },
        { "Event%0000%Document", u"Document partition ", u"" },
        { "Event%0000%Document", u"Partition ACME", u"" },
        { "Event%0010%Document", u"Document partition ACME", u"" },
    };
    for (const Case& testCase : cases)
    {
        const std::string text =
            Registration()
                .withoutStatusRecord()
                .event({ testCase.tag, { { "Event", u"2-Registered" }, { "Detail", testCase.detail } }, {} })
                .portalCopy(sealed());
        EXPECT_EQ(parse(text)->getPartitionId(), testCase.partition) << kvutils::toUtf8(testCase.detail);
    }
}

TEST_F(DocumentParserTest, TokenOwnersLongerThanEightCharacters)
{
    DocumentBuilder builder = DocumentBuilder::fromText(sealed());
    // Three tokens are added whose owners differ in length and form. The expected owners are the
    // sealed text's two plus the recipient token's owner; the added local and sender owners do not
    // appear.
    builder.document().addChild(std::make_unique<kvdoc::Token>("Local%Token", u"", u"", u"1.2.3.45", nullptr, 0));
    builder.document().addChild(std::make_unique<kvdoc::Token>("Rcp%Token", u"", u"", u"10.2.3.4.5", nullptr, 0));
    builder.document().addChild(std::make_unique<kvdoc::Token>("Snd%Token", u"", u"", u"11.2.3.4.5", nullptr, 0));
    const auto owners = parse(builder.text())->getTokenOwners();
    EXPECT_EQ(owners, (std::vector<std::u16string> { u"8.0.0.0.1", u"8.0.0.0.2", u"10.2.3.4.5" }));
}

TEST_F(DocumentParserTest, SignatureDetails)
{
    DocumentBuilder builder("PS-SIGNATURES");
    builder.invite(bob(), u"Lessor");
    builder.invite(dave(), u"Witness");
    // Sequence 2 is given phase 2-Contractor, which the invitee reports as phase 2.
    builder.setPhase(2, u"2-Contractor");
    builder.sign(1, bob());
    std::string text = builder.text();
    // An ex officio text, and a signature without signing cell.
    kvdoc::Tarnil document;
    document.setValueBytes(text);
    // equal_range yields the Doc%Signature parts in the document's order: bob's signed one first,
    // dave's invitation second.
    auto signatures = document.getChildren().equal_range("Doc%Signature");
    auto& first = dynamic_cast<kvdoc::CompositeItem&>(*signatures.first->second);
    first.addChild(std::make_unique<kvdoc::TextItem>("ExOfficio", u"Mayor of the town"));
    auto& second = dynamic_cast<kvdoc::CompositeItem&>(*std::next(signatures.first)->second);
    // Without SigningCell, both the cell reference and the role come back empty, though dave was
    // invited as Witness.
    second.removeAll("SigningCell");
    text = document.getValueBytes(nullptr);

    const auto copy = parse(text);
    ASSERT_EQ(copy->getSignatories().size(), 2u);
    const auto signer = copy->getSignatories()[0];
    EXPECT_EQ(signer->getPhase(), 1);
    EXPECT_EQ(signer->getExOfficio(), u"Mayor of the town");
    EXPECT_FALSE(signer->getDateSigned().isNull());
    EXPECT_EQ(signer->getName(), u"Bob Martin");
    const auto invitee = copy->getSignatories()[1];
    EXPECT_EQ(invitee->getPhase(), 2);
    EXPECT_TRUE(invitee->getCellReference().empty());
    EXPECT_TRUE(invitee->getRole().empty());
    EXPECT_EQ(invitee->getUserId(), u"8.0.0.0.4");
    // Only signers that are persons give directory entries; the certificate comes with the signature.
    ASSERT_EQ(copy->getDirectoryEntries().size(), 2u);
    EXPECT_EQ(copy->getDirectoryEntries()[0]->getCertificate(), "DER certificate of 8.0.0.0.2");
    EXPECT_TRUE(copy->getDirectoryEntries()[1]->getCertificate().empty());
}

TEST_F(DocumentParserTest, SignatoryBannerOfAnotherLength)
{
    DocumentBuilder builder("PS-BANNER");
    builder.invite(bob(), u"Lessor");
    kvdoc::Tarnil document;
    document.setValueBytes(builder.text());
    auto& signature = document.getChildAs<kvdoc::CompositeItem>("Doc%Signature");
    auto& signatory = signature.getChildAs<kvdoc::CompositeItem>("Signatory");
    signatory.removeAll("Banner");
    // The banner is two bytes longer than bob's. The user id is then read as 0.0.0.0.0, while the
    // banner text still reads as bob's.
    signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", bob().banner() + "XY", 'B'));
    const auto copy = parse(document.getValueBytes(nullptr));
    const auto signer = copy->getSignatories().front();
    EXPECT_EQ(signer->getUserId(), u"0.0.0.0.0");
    EXPECT_EQ(signer->getBannerText(), bob().bannerText());
}

TEST_F(DocumentParserTest, HashCoversTheRegistryParts)
{
    DocumentBuilder plain("PS-HASH");
    // A text with no registry parts gives an empty hash.
    EXPECT_TRUE(parse(plain.text())->getHash().empty());

    const auto first = parse(Registration().portalCopy(sealed()))->getHash();
    // A hash is 40 characters of uppercase hexadecimal.
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    EXPECT_EQ(parse(Registration().portalCopy(sealed()))->getHash(), first) << "the same parts give the same hash";
    EXPECT_EQ(parse(Registration().localCopy(sealed()))->getHash(), first) << "local parts are not covered";
    // A different submission id and copy number, an extra event, or a text with no registry parts
    // each change the hash.
    EXPECT_NE(parse(Registration(u"0123456789ABCDEF", u"00001").portalCopy(sealed()))->getHash(), first);
    EXPECT_NE(parse(Registration().addresseeEvent("9999", u"<8.0.0.0.4>", u"2-Accepted", u"ok").portalCopy(sealed()))
                  ->getHash(),
              first);
    EXPECT_NE(parse(sealed())->getHash(), first);
}

TEST_F(DocumentParserTest, TrailerParsesLikeTheDocument)
{
    const Registration registration =
        Registration().addresseeEvent("9999", u"\"Dave Smith\"<8.0.0.0.4>", u"6-Pending", u"delivered");
    // One registration produces both trailer and portal copy, so every compared field has the same
    // source.
    const auto fromTrailer = parse(registration.trailer(sealed()));
    const auto fromCopy = parse(registration.portalCopy(sealed()));
    // The trailer carries no pre-submission id, but title, reference, sender name, registration
    // date, journal and signatories parse as in the full copy.
    EXPECT_TRUE(fromTrailer->getPresubmissionId().empty());
    EXPECT_EQ(fromTrailer->getTitle(), fromCopy->getTitle());
    EXPECT_EQ(fromTrailer->getSenderReference(), fromCopy->getSenderReference());
    EXPECT_EQ(fromTrailer->getSenderNameOnDocument(), u"Alice Sender");
    EXPECT_EQ(fromTrailer->getRegisteredDate().formatIso(), fromCopy->getRegisteredDate().formatIso());
    EXPECT_EQ(fromTrailer->getJournal(), fromCopy->getJournal());
    EXPECT_EQ(fromTrailer->getSignatories().size(), 1u);
    EXPECT_EQ(fromTrailer->getCurrentUserState(), DocumentUserState::Incoming);
}

TEST_F(DocumentParserTest, MakeDirectoryEntry)
{
    kvdoc::NaturalPerson natural(u"Eve", u"Curie", u"Dr", u"", u"");
    // A person on its own, outside an addressee or signatory, gives no entry.
    EXPECT_EQ(kvservice::DocumentParser::makeDirectoryEntry(natural), nullptr) << "a bare person";

    {
        kvdoc::CompositeItem addressee("Addressee");
        addressee.addChild(std::make_unique<kvdoc::CommunicationAddress>(dave().bannerText()));
        const auto entry = kvservice::DocumentParser::makeDirectoryEntry(addressee);
        ASSERT_NE(entry, nullptr);
        // With only a communication address, the banner text is both banner and address, the
        // surname becomes "as addressed to: " followed by it, and the person type is 2.
        EXPECT_EQ(entry->getSurname(), u"as addressed to: " + dave().bannerText());
        EXPECT_EQ(entry->getBanner(), dave().bannerText());
        EXPECT_EQ(entry->getAddress(), dave().bannerText());
        EXPECT_EQ(entry->getPersonType(), 2);
    }
    {
        kvdoc::CompositeItem addressee("Addressee");
        addressee.addChild(std::make_unique<kvdoc::CommunicationAddress>(u"eve@example.org"));
        addressee.addClone(natural);
        const auto entry = kvservice::DocumentParser::makeDirectoryEntry(addressee);
        ASSERT_NE(entry, nullptr);
        // An address that is not a banner leaves the banner empty; the name and civility come from
        // the natural person.
        EXPECT_EQ(entry->getAddress(), u"eve@example.org");
        EXPECT_TRUE(entry->getBanner().empty());
        EXPECT_EQ(entry->getSurname(), u"Curie");
        EXPECT_EQ(entry->getCivility(), u"Dr");
    }
    {
        kvdoc::CompositeItem signatory("Signatory");
        signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", bob().banner(), 'B'));
        kvdoc::MoralPerson company(u"Acme", u"SA");
        signatory.addClone(company);
        const auto entry = kvservice::DocumentParser::makeDirectoryEntry(signatory);
        ASSERT_NE(entry, nullptr);
        // For a signatory the banner text becomes the address; a moral person gives type 1 and its
        // name as surname.
        EXPECT_EQ(entry->getPersonType(), 1);
        EXPECT_EQ(entry->getSurname(), u"Acme");
        EXPECT_EQ(entry->getAddress(), bob().bannerText());
    }
    {
        kvdoc::CompositeItem sender("Sender");
        sender.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", bob().banner(), 'B'));
        EXPECT_EQ(kvservice::DocumentParser::makeDirectoryEntry(sender), nullptr) << "no person";
    }
    {
        kvdoc::CompositeItem signatory("Signatory");
        signatory.addClone(natural);
        try
        {
            // A person with neither address nor banner raises keInvalidOperation with code 2
            // instead of returning an entry.
            kvservice::DocumentParser::makeDirectoryEntry(signatory);
            ADD_FAILURE() << "a person without address or banner was accepted";
        }
        catch (const kvdoc::keInvalidOperation& failure)
        {
            EXPECT_EQ(failure.getCode(), 2);
        }
    }
}

TEST_F(DocumentParserTest, MalformedTextIsRefused)
{
    // Text that is not a document fails with code 202.
    EXPECT_NE(parseFailure<kvdoc::keCorruptedDocument>("this is no document", 202), "");
    // Half of a valid text, cut mid-item, must also be refused as corrupted.
    EXPECT_THROW(parse(sealed().substr(0, sealed().size() / 2)), kvdoc::keCorruptedDocument);
}

TEST_F(DocumentParserTest, MissingPartsAreRefusedWithTheirNames)
{
    DocumentBuilder builder("PS-MISSING");
    builder.invite(bob(), u"Lessor");
    builder.invite(dave(), u"Witness");
    builder.addAddressee(bob());
    builder.addAddressee(dave());
    const std::string text = builder.text();

    kvdoc::Tarnil document;
    document.setValueBytes(text);
    auto signatures = document.getChildren().equal_range("Doc%Signature");
    // Removing the Signatory of the second Doc%Signature makes the message name that part and its
    // position, '2' in sequence.
    dynamic_cast<kvdoc::CompositeItem&>(*std::next(signatures.first)->second).removeAll("Signatory");
    EXPECT_EQ(parseFailure<kvdoc::keCorruptedDocument>(document.getValueBytes(nullptr), 112),
              "kvdoc::keCorruptedDocument[112]: Item 'Signatory' is missing within Composite Item "
              "[Doc%Signature], '2' in sequence\n");

    kvdoc::Tarnil second;
    second.setValueBytes(text);
    auto& addressees =
        second.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder").getChildAs<kvdoc::CompositeItem>("Addressees");
    auto range = addressees.getChildren().equal_range("Addressee");
    dynamic_cast<kvdoc::CompositeItem&>(*std::next(range.first)->second).removeAll("CommunicationAddress");
    EXPECT_EQ(parseFailure<kvdoc::keCorruptedDocument>(second.getValueBytes(nullptr), 112),
              "kvdoc::keCorruptedDocument[112]: Item 'CommunicationAddress' is missing within Composite Item "
              "[Addressee], '2' in sequence\n");

    // Removing a top-level part names the root [KVX] and position '1'.
    EXPECT_EQ(parseFailure<kvdoc::keCorruptedDocument>(parsertest::withoutItems(text, "Snd%ServiceOrder"), 112),
              "kvdoc::keCorruptedDocument[112]: Item 'Snd%ServiceOrder' is missing within Composite Item [KVX], "
              "'1' in sequence\n");
}

TEST_F(DocumentParserTest, ItemsOfAnotherKindAreRefused)
{
    const std::string text = Registration().localCopy(sealed());
    struct Case
    {
        const char* name;
        std::string document;
        int code;
    };
    kvdoc::TextItem journalAsText("Doc%Journal", u"not a journal");
    // Items carry the right tags but the wrong kind: a text where a composite or a date is
    // expected.
    kvdoc::TextItem dateAsText("DateDocumentCreated", u"2024-01-01");

    // A signer whose person is a text item, and a local journal whose creation date is a text.
    kvdoc::Tarnil damagedPerson;
    damagedPerson.setValueBytes(text);
    auto& signatory =
        damagedPerson.getChildAs<kvdoc::CompositeItem>("Doc%Signature").getChildAs<kvdoc::CompositeItem>("SignedBy");
    signatory.removeAll("NaturalPerson");
    signatory.addChild(std::make_unique<kvdoc::TextItem>("NaturalPerson", u"Bob"));
    kvdoc::Tarnil damagedDate;
    damagedDate.setValueBytes(text);
    auto& journal = damagedDate.getChildAs<kvdoc::CompositeItem>("Local%Journal");
    journal.removeAll("DateDocumentCreated");
    journal.addClone(dateAsText);

    // A journal or person of the wrong kind fails with 111. The creation date stored as text fails
    // with 112, the code the missing-part tests expect.
    const Case cases[] = {
        { "journal", parsertest::replaceItem(text, "Doc%Journal", itemText(journalAsText)), 111 },
        { "person", damagedPerson.getValueBytes(nullptr), 111 },
        { "date", damagedDate.getValueBytes(nullptr), 112 },
    };
    for (const Case& testCase : cases)
    {
        EXPECT_NE(parseFailure<kvdoc::keCorruptedDocument>(testCase.document, testCase.code), "") << testCase.name;
    }
}

TEST_F(DocumentParserTest, TextThatIsNotUtf8IsRefused)
{
    // The four bytes after "TB 4 " are not valid UTF-8.
    const std::string event = "{Detail~TB 4 \xff\xfe\xfd\xfc}";
    // The size after CB is computed from the event string, so the outer item's declared length
    // matches its contents.
    const std::string text = "{Doc%Journal~CB " + std::to_string(event.size()) + " " + event + "}";
    EXPECT_THROW(parse(text), std::runtime_error);
}
} // namespace
