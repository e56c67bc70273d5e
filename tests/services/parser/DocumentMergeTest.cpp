// Merging two copies of a document: parts kept by version tag, signatures, tokens, local journals and failures.
#include "services/parser/DocumentParser.h"
#include "support/ParserFixtures.h"

#include "model/base/keException.h"
#include "model/document/Token.h"
#include "model/document/VersionTag.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using kvinterfaces::DocumentComparison;
using kvinterfaces::DocumentUserState;
using parsertest::alice;
using parsertest::bob;
using parsertest::carol;
using parsertest::dave;
using parsertest::DocumentBuilder;
using parsertest::Registration;

/**
    The children of a document text by tag, as their value bytes, so that
    tests compare parts byte for byte. (A merged part is a copy, and a copy
    starts plain: an item's own marker is not part of its value.)
*/
std::multimap<std::string, std::string> partsOf(const std::string& text)
{
    // Parsing into a throwaway root named KVX exposes each top-level part by its tag; the multimap
    // keeps parts whose tag repeats, such as several Doc%Signature parts.
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    std::multimap<std::string, std::string> parts;
    for (const auto& child : document.getChildren())
        parts.emplace(child.first, child.second->getValueBytes(nullptr));
    return parts;
}

std::string partOf(const std::string& text, const std::string& tag)
{
    const auto parts = partsOf(text);
    const auto found = parts.find(tag);
    // A tag that is absent gives an empty string, so two copies that both lack a part compare
    // equal here.
    return found == parts.end() ? std::string() : found->second;
}

std::vector<std::string> partsTagged(const std::string& text, const std::string& tag)
{
    std::vector<std::string> found;
    const auto parts = partsOf(text);
    // Equal keys in a std::multimap keep the order in which they were inserted, so the vector
    // lists same-tagged parts in the order getChildren yields them. Tests can then compare them as
    // sequences.
    const auto range = parts.equal_range(tag);
    for (auto part = range.first; part != range.second; ++part)
        found.push_back(part->second);
    return found;
}

class DocumentMergeTest : public ::testing::Test
{
protected:
    // Runs before each test body, so every builder and parser call in a test sees the installed
    // document model.
    DocumentMergeTest() { parsertest::installDocumentModel(); }

    /** bob invited, dave addressee; and the same after bob signed. */
    struct Texts
    {
        std::string invited;
        std::string signedByBob;
        std::string sealed;
        // All three texts are snapshots of one builder taken at successive stages. They share the
        // pre-submission id PS-MERGE and differ only by what was added between snapshots, so any
        // two of them are copies of the same document.
        Texts()
        {
            DocumentBuilder builder("PS-MERGE");
            builder.invite(bob(), u"Lessor");
            builder.addAddressee(dave());
            invited = builder.text();
            builder.sign(1, bob());
            signedByBob = builder.text();
            builder.seal();
            sealed = builder.text();
        }
    };

    static const Texts& texts()
    {
        // A function-local static is built once, on first use, and then shared by every test.
        // Tests only read it, so no test can see another's changes.
        static const Texts made;
        return made;
    }

    std::string merge(const std::string& first, const std::string& second)
    {
        // Seeded with a non-empty value so a test can tell whether mergeDocumentCopies overwrote
        // the output.
        std::string output = "left over";
        parser.mergeDocumentCopies(first, second, output);
        return output;
    }

    kvservice::DocumentParser parser;
};

TEST_F(DocumentMergeTest, SealedFileTakesThePortalsJournalAndNotice)
{
    // The portal copy gains an addressee event numbered 9999 that the sealed local text lacks, so
    // the merge has a registry part newer than the local one to take.
    const Registration registration =
        Registration().addresseeEvent("9999", u"\"Dave Smith\"<8.0.0.0.4>", u"6-Pending", u"delivered");
    const std::string portal = registration.portalCopy(texts().sealed);
    const std::string merged = merge(texts().sealed, portal);

    // Registry parts must come from the portal copy and content from the local file. Local% parts
    // must stay the local file's own, and no Snd%Token may survive the merge.
    EXPECT_EQ(partOf(merged, "Doc%Journal"), partOf(portal, "Doc%Journal"));
    EXPECT_EQ(partOf(merged, "Doc%RegisteredDeliveryNotice"), partOf(portal, "Doc%RegisteredDeliveryNotice"));
    EXPECT_EQ(partOf(merged, "Doc%Content"), partOf(texts().sealed, "Doc%Content"));
    EXPECT_EQ(partOf(merged, "Local%Journal"), partOf(texts().sealed, "Local%Journal"));
    EXPECT_EQ(partOf(merged, "Local%Note"), partOf(texts().sealed, "Local%Note"));
    EXPECT_EQ(partsTagged(merged, "Local%Token"), partsTagged(texts().sealed, "Local%Token"));
    EXPECT_TRUE(partsTagged(merged, "Snd%Token").empty()) << "the group's token is not carried";

    // Parsed as dave, the addressee. The partition EMU1 comes from the portal's status record, and
    // one signatory shows the local signature survived.
    const auto copy = parser.parseDocumentCopy(merged, dave().userId());
    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::UnderDistribution);
    EXPECT_EQ(copy->getPartitionId(), u"EMU1");
    EXPECT_EQ(copy->getCurrentUserState(), DocumentUserState::Incoming);
    EXPECT_EQ(copy->getSignatories().size(), 1u);
    // The merged file holds everything of both: nothing newer is left in either copy.
    EXPECT_EQ(parser.compareDocumentCopies(merged, portal), DocumentComparison::Same);
    // Comparing with both inputs, not just one, checks that the merge dropped nothing newer from
    // either side.
    EXPECT_EQ(parser.compareDocumentCopies(merged, registration.localCopy(texts().sealed)), DocumentComparison::Same);
}

TEST_F(DocumentMergeTest, MergingTheTrailerIntoTheLocalFile)
{
    const Registration older = Registration().journalStamp(2, "OLD2");
    const Registration newer = Registration().journalStamp(3, "NEW3").addresseeEvent(
        "9999", u"\"Dave Smith\"<8.0.0.0.4>", u"2-Accepted", u"accepted by the addressee");
    const std::string local = older.localCopy(texts().sealed);
    const std::string trailer = newer.trailer(texts().sealed);
    // The ASSERT makes sure the two inputs really conflict (stamp 2 against stamp 3 plus an
    // event). Without a conflict, the checks below would prove nothing about choosing parts.
    ASSERT_EQ(parser.compareDocumentCopies(local, trailer), DocumentComparison::Diverged);

    const std::string merged = merge(local, trailer);
    // The trailer carries no Doc%Content (DamagedCopiesAreRefused relies on that). The content,
    // signatures index and sender seal must therefore come from the local copy, and only the
    // journal from the trailer.
    EXPECT_EQ(partOf(merged, "Doc%Journal"), partOf(trailer, "Doc%Journal"));
    EXPECT_EQ(partOf(merged, "Doc%Content"), partOf(local, "Doc%Content"));
    EXPECT_EQ(partOf(merged, "Doc%SignaturesIndex"), partOf(local, "Doc%SignaturesIndex"));
    EXPECT_EQ(partOf(merged, "Snd%SenderSeal"), partOf(local, "Snd%SenderSeal"));
    // The accepted addressee event taken from the trailer moves dave from Incoming, as in the
    // sealed copy of the first test, to IncomingToOpen.
    EXPECT_EQ(parser.parseDocumentCopy(merged, dave().userId())->getCurrentUserState(),
              DocumentUserState::IncomingToOpen);
    EXPECT_EQ(parser.compareDocumentCopies(merged, trailer), DocumentComparison::Same);
}

TEST_F(DocumentMergeTest, NewerSignatureOfTheSameSignatoryWins)
{
    // Both argument orders are run, so the newer signature must win whether it sits in the first
    // or the second copy.
    for (const bool signedFirst : { true, false })
    {
        const std::string& first = signedFirst ? texts().signedByBob : texts().invited;
        const std::string& second = signedFirst ? texts().invited : texts().signedByBob;
        const std::string merged = merge(first, second);
        EXPECT_EQ(partsTagged(merged, "Doc%Signature"), partsTagged(texts().signedByBob, "Doc%Signature"))
            << (signedFirst ? "signed copy first" : "signed copy second");
    }
}

TEST_F(DocumentMergeTest, SignaturesOfOtherSignatoriesAreAllKept)
{
    // Both copies invited someone into the second sequence: carol in one, dave in the other.
    DocumentBuilder withCarol = DocumentBuilder::fromText(texts().invited);
    withCarol.invite(carol(), u"Witness");
    DocumentBuilder withDave = DocumentBuilder::fromText(texts().invited);
    withDave.invite(dave(), u"Witness");
    const std::string merged = merge(withCarol.text(), withDave.text());

    // An empty user id parses without a current user; only the signatory list is examined.
    const auto copy = parser.parseDocumentCopy(merged, u"");
    std::vector<std::u16string> signers;
    for (const auto& signatory : copy->getSignatories())
        signers.push_back(signatory->getUserId());
    // All three signatories must be present in exactly this order. Neither copy's invitee into the
    // second sequence may displace the other's.
    EXPECT_EQ(signers, (std::vector<std::u16string> { u"8.0.0.0.2", u"8.0.0.0.4", u"8.0.0.0.3" }));
}

TEST_F(DocumentMergeTest, LocalJournalKeepsTheNewerAndAddsTheOthersRecords)
{
    DocumentBuilder aside = DocumentBuilder::fromText(texts().invited);
    aside.addJournalRecord(u"edited aside");
    const std::string first = aside.text();
    DocumentBuilder ahead = DocumentBuilder::fromText(texts().invited);
    ahead.addJournalRecord(u"edited ahead");
    ahead.addJournalRecord(u"edited further");
    const std::string second = ahead.text();

    const std::string merged = merge(first, second);
    const auto copy = parser.parseDocumentCopy(merged, u"");
    const auto secondCopy = parser.parseDocumentCopy(second, u"");
    // The second journal is newer; the first's own record is added to it, the shared ones are not repeated.
    EXPECT_EQ(copy->getLocalVersion(), secondCopy->getLocalVersion());
    // Exactly one more record than the newer journal: the first copy's own record is added once,
    // and the shared records are not repeated.
    EXPECT_EQ(copy->getLogRecords().size(), secondCopy->getLogRecords().size() + 1);
    const std::string journal = partOf(merged, "Local%Journal");
    EXPECT_NE(journal.find("edited aside"), std::string::npos);
    EXPECT_NE(journal.find("edited ahead"), std::string::npos);
    EXPECT_NE(journal.find("edited further"), std::string::npos);

    // Equal journals add nothing.
    const std::string same = merge(second, second);
    // Merging a copy with itself must give a byte-identical local journal.
    EXPECT_EQ(partOf(same, "Local%Journal"), partOf(second, "Local%Journal"));
}

TEST_F(DocumentMergeTest, DivergedRecordsStandBesideTheirTwinsInTagOrder)
{
    // Both copies went on from the same journal, each with records of its own under the same numbers.
    DocumentBuilder aside = DocumentBuilder::fromText(texts().invited);
    DocumentBuilder ahead = DocumentBuilder::fromText(texts().invited);
    // Twelve diverged records on each side; the letters a to l keep each record's text distinct.
    // The extra "ahead further" record gives the newer journal one record with no twin.
    for (int record = 0; record < 12; ++record)
    {
        aside.addJournalRecord(u"aside " + std::u16string(1, static_cast<char16_t>(u'a' + record)));
        ahead.addJournalRecord(u"ahead " + std::u16string(1, static_cast<char16_t>(u'a' + record)));
    }
    ahead.addJournalRecord(u"ahead further");
    const std::string aheadText = ahead.text();

    kvdoc::CompositeItem journal("Local%Journal");
    // The merged journal is re-parsed as its own composite so its Log children can be walked by
    // tag.
    journal.setValueBytes(partOf(merge(aside.text(), aheadText), "Local%Journal"));
    kvdoc::CompositeItem aheadJournal("Local%Journal");
    aheadJournal.setValueBytes(partOf(aheadText, "Local%Journal"));
    const auto& log = journal.getChildAs<kvdoc::CompositeItem>("Log").getChildren();
    const auto& aheadLog = aheadJournal.getChildAs<kvdoc::CompositeItem>("Log").getChildren();

    // Every record of the newer journal, in its order; after each diverged one, the other copy's twin.
    std::vector<std::string> expected;
    std::vector<std::string> seen;
    for (const auto& record : aheadLog)
    {
        const std::string action = record.second->getValueBytes(nullptr);
        // Labels each newer-journal record by origin only: records inherited from the invited text
        // count as shared.
        expected.push_back(record.first + (action.find("ahead ") != std::string::npos ? " ahead" : " shared"));
        // "ahead further" also contains "ahead ", so it is labelled ahead, but the further test
        // keeps it from expecting a twin. The aside side never got a thirteenth record.
        if (action.find("ahead ") != std::string::npos && action.find("further") == std::string::npos)
            expected.push_back(record.first + " aside");
    }
    for (const auto& record : log)
    {
        const std::string action = record.second->getValueBytes(nullptr);
        // The conditional chain tests "ahead " before "aside ", and anything else counts as
        // shared. This mirrors the labels built above, so the vectors differ only where order or
        // membership differs.
        seen.push_back(record.first + (action.find("ahead ") != std::string::npos   ? " ahead"
                                       : action.find("aside ") != std::string::npos ? " aside"
                                                                                    : " shared"));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(DocumentMergeTest, TokensByOwnerAndVersion)
{
    // The second copy holds a newer token of bob and a recipient token of dave.
    DocumentBuilder newer = DocumentBuilder::fromText(texts().invited);
    for (const auto& child : newer.document().getChildren())
    {
        auto* token = dynamic_cast<kvdoc::CompositeItem*>(child.second.get());
        // The tag check comes first, so the result of dynamic_cast is dereferenced only for
        // Local%Token children.
        if (child.first != "Local%Token" || token->getText("Owner") != bob().userId())
            continue;
        // Two bumps make this version tag newer than bob's token in the invited text, which the
        // merge must then prefer.
        kvdoc::VersionTag::bump(token->getChildAs<kvdoc::CompositeItem>("VersionTag"));
        kvdoc::VersionTag::bump(token->getChildAs<kvdoc::CompositeItem>("VersionTag"));
        token->removeAll("Text");
        token->addChild(std::make_unique<kvdoc::TextItem>("Text", u"newer token"));
    }
    // A recipient token that exists only in the second copy, owned by dave.
    newer.document().addChild(
        std::make_unique<kvdoc::Token>("Rcp%Token", u"", u"Registered copy", dave().userId(), nullptr, 0));
    const std::string second = newer.text();

    for (const bool newerFirst : { true, false })
    {
        const std::string merged = newerFirst ? merge(second, texts().invited) : merge(texts().invited, second);
        const auto local = partsTagged(merged, "Local%Token");
        // Two local tokens remain, and exactly one carries "newer token". Bob's newer token
        // replaced his older one rather than standing beside it.
        ASSERT_EQ(local.size(), 2u);
        EXPECT_EQ(std::count_if(local.begin(), local.end(),
                                [](const std::string& token)
                                { return token.find("newer token") != std::string::npos; }),
                  1);
        EXPECT_EQ(partsTagged(merged, "Rcp%Token"), partsTagged(second, "Rcp%Token"));
        EXPECT_TRUE(partsTagged(merged, "Snd%Token").empty());
        const auto owners = parser.parseDocumentCopy(merged, u"")->getTokenOwners();
        // Three owners: the two local tokens plus dave's recipient token.
        EXPECT_EQ(owners.size(), 3u);
    }
}

TEST_F(DocumentMergeTest, CopiesOfDifferentDocumentsAreRefused)
{
    struct Case
    {
        const char* name;
        std::string first;
        std::string second;
        std::string message;
    };
    // The default Registration has SubmissionUID 0123456789ABCDEF and CopyNumber 00000, as the
    // expected messages show. Each case changes one of the identifying fields, and the message
    // names that field with both values.
    const Case cases[] = {
        { "copy numbers", Registration().portalCopy(texts().sealed),
          Registration(u"0123456789ABCDEF", u"00001").portalCopy(texts().sealed),
          "kvdoc::keInvalidOperation[006]: the requested Merge operation cannot be performed on documents with empty "
          "or different 'CopyNumber': [00000] and [00001]\n" },
        { "submission ids", Registration().portalCopy(texts().sealed),
          Registration(u"FEEDFACEFEEDFACE", u"00000").portalCopy(texts().sealed),
          "kvdoc::keInvalidOperation[006]: the requested Merge operation cannot be performed on documents with empty "
          "or different 'SubmissionUID': [0123456789ABCDEF] and [FEEDFACEFEEDFACE]\n" },
        { "pre-submission ids", texts().invited, DocumentBuilder("PS-ELSE").text(),
          "kvdoc::keInvalidOperation[006]: the requested Merge operation cannot be performed on documents with empty "
          "or different 'PreSubmissionUID': [PS-MERGE] and [PS-ELSE]\n" },
    };
    for (const Case& testCase : cases)
    {
        std::string output = "left over";
        try
        {
            parser.mergeDocumentCopies(testCase.first, testCase.second, output);
            // Reached only if no exception was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << testCase.name << ": merged";
        }
        catch (const kvdoc::keInvalidOperation& failure)
        {
            EXPECT_EQ(std::string(failure.what()), testCase.message) << testCase.name;
        }
        // Even when the merge throws, the seeded output must have been emptied, so a caller never
        // keeps stale text.
        EXPECT_TRUE(output.empty()) << testCase.name;
    }
}

TEST_F(DocumentMergeTest, DamagedCopiesAreRefused)
{
    // The trailer has no Doc%Content. MergingTheTrailerIntoTheLocalFile accepts it as the second
    // copy, but here it is the first.
    const std::string trailer = Registration().trailer(texts().sealed);
    // Removing the version tag of Snd%ServiceOrder leaves a part that the merge cannot rank by
    // version.
    const std::string withoutStamp = parsertest::withoutItems(texts().invited, "Snd%ServiceOrder/VersionTag");
    struct Case
    {
        const char* name;
        std::string first;
        std::string second;
        std::string message;
    };
    const Case cases[] = {
        { "no content in the first", trailer, texts().sealed,
          "kvdoc::keCorruptedDocument[112]: Item 'Doc%Content' is missing within Composite Item [KVX], '1' in "
          "sequence\n" },
        { "a part without its version tag", withoutStamp, texts().invited,
          "kvdoc::keCorruptedDocument[112]: Item 'VersionTag' is missing within Composite Item [/Snd%ServiceOrder], "
          "'1' in sequence\n" },
        { "not a document", texts().invited, "garbage", "" },
    };
    for (const Case& testCase : cases)
    {
        std::string output = "left over";
        try
        {
            parser.mergeDocumentCopies(testCase.first, testCase.second, output);
            ADD_FAILURE() << testCase.name << ": merged";
        }
        catch (const kvdoc::keCorruptedDocument& failure)
        {
            // For "garbage" only the exception type is checked, not its message.
            if (!testCase.message.empty())
            {
                EXPECT_EQ(std::string(failure.what()), testCase.message) << testCase.name;
            }
        }
        EXPECT_TRUE(output.empty()) << testCase.name;
    }
}

TEST_F(DocumentMergeTest, AnUnchangedMergeGivesTheFirstCopysOwnBytes)
{
    // A merged document is one that merging with itself leaves as it is.
    const std::string once = merge(texts().signedByBob, texts().invited);
    // Idempotence: a merge result merged with itself must come back byte for byte.
    EXPECT_EQ(merge(once, once), once);
    // Trailing separators read the same: the caller still gets exactly its own bytes, nothing to write.
    const std::string withSeparators = once + "\r\n|";
    // Extra trailing separators on the first copy are kept, because the caller gets its own bytes
    // back. On the second copy they do not show in the result.
    EXPECT_EQ(merge(withSeparators, once), withSeparators);
    EXPECT_EQ(merge(once, withSeparators), once);
    // A first copy whose parts the merge writes otherwise is changed, whatever its separators: a hashed
    // mark ('#') is written plain, on a part the second copy's twin replaces or on one of the first's own.
    for (const char* tag : { "{Doc%Signature", "{Doc%Content" })
    {
        std::string hashed = once;
        // The search pattern is the tag with its opening brace followed by '~'. For
        // "{Doc%Signature", 14 characters long, position mark + 14 is that '~', which the next
        // step replaces with '#'.
        const std::size_t mark = hashed.find(std::string(tag) + "~");
        ASSERT_NE(mark, std::string::npos) << tag;
        hashed[mark + std::string(tag).size()] = '#';
        // The result equals once, not the input: the hashed mark is rewritten plain and the
        // trailing separator dropped. This holds whether or not the second copy is hashed too.
        EXPECT_EQ(merge(hashed + "\r\n", once), once) << tag;
        EXPECT_EQ(merge(hashed + "\r\n", hashed), once) << tag;
    }
    // A merge that changes something gives the merged document.
    const std::string changed = merge(texts().invited + "\r\n", once);
    EXPECT_EQ(partsTagged(changed, "Doc%Signature"), partsTagged(once, "Doc%Signature"));
    // The invited text lacks bob's signature, so the merge changes it. The output is the newly
    // written document, without the caller's trailing "\r\n".
    EXPECT_NE(changed.substr(changed.size() - 2), "\r\n");
}

TEST_F(DocumentMergeTest, KeepNewerItemChoices)
{
    DocumentBuilder older("PS-KEEP");
    const std::string olderText = older.text();
    DocumentBuilder newer = DocumentBuilder::fromText(olderText);
    newer.addJournalRecord(u"newer");
    const std::string newerText = newer.text();

    kvdoc::Tarnil oldDocument;
    oldDocument.setValueBytes(olderText);
    kvdoc::Tarnil newDocument;
    newDocument.setValueBytes(newerText);
    // A Tarnil with no children stands for a document that lacks the journal entirely.
    kvdoc::Tarnil empty;

    struct Case
    {
        const char* name;
        kvdoc::CompositeItem* first;
        kvdoc::CompositeItem* second;
        int choice;
        const std::string* kept;
    };
    // choice is 1 when the first item is kept, -1 when the second is, and 0 when they are equal or
    // both absent. "equal" keeps the older text's journal because both sides hold it.
    const Case cases[] = {
        { "first newer", &newDocument, &oldDocument, 1, &newerText },
        { "second newer", &oldDocument, &newDocument, -1, &newerText },
        { "equal", &oldDocument, &oldDocument, 0, &olderText },
        { "only in the first", &oldDocument, &empty, 1, &olderText },
        { "only in the second", &empty, &newDocument, -1, &newerText },
        { "in neither", &empty, &empty, 0, nullptr },
    };
    for (const Case& testCase : cases)
    {
        // Seeded with 99 so every case proves keepNewerItem writes choice, including the case
        // where nothing is kept.
        int choice = 99;
        // The path starts with '/' and names the top-level Local%Journal part of each document.
        const auto kept =
            kvservice::DocumentParser::keepNewerItem(*testCase.first, *testCase.second, "/Local%Journal", choice);
        EXPECT_EQ(choice, testCase.choice) << testCase.name;
        if (testCase.kept == nullptr)
        {
            EXPECT_EQ(kept, nullptr) << testCase.name;
            continue;
        }
        ASSERT_NE(kept, nullptr) << testCase.name;
        EXPECT_EQ(kept->getValueBytes(nullptr), partOf(*testCase.kept, "Local%Journal")) << testCase.name;
    }
}
} // namespace
