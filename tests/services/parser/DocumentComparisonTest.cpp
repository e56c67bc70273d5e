// How two copies of a document relate: identifiers, states, registry journals and local journals.
#include "services/parser/DocumentParser.h"
#include "support/ParserFixtures.h"

#include "model/base/keException.h"

#include <gtest/gtest.h>

namespace
{
using kvinterfaces::DocumentComparison;
using parsertest::bob;
using parsertest::dave;
using parsertest::DocumentBuilder;
using parsertest::Registration;

// Turns a comparison result into a printable name so that table failures show a word instead of an
// integer. The array is indexed by the enumerator's integer value, so its order must follow the
// enum's order; any value outside 0 to 5 prints as "?".
const char* nameOf(DocumentComparison comparison)
{
    static const char* const names[] = { "Undecidable",        "Same",    "FirstNewer", "SecondNewer",
                                         "DifferentDocuments", "Diverged" };
    const auto value = static_cast<int>(comparison);
    // The range check keeps an unexpected enumerator from reading past the six entries of the
    // table.
    return value >= 0 && value < 6 ? names[value] : "?";
}

/** The copies of one document at the steps of its life, and one of another document. */
struct Copies
{
    std::string preparation;     // bob invited, dave addressee
    std::string edited;          // preparation + one journal record
    std::string editedAgain;     // edited + one more record
    std::string editedAside;     // preparation + another record (diverged from edited)
    std::string sealed;          // edited + bob's signature + the seal
    std::string other;           // another document
    std::string registered;      // the portal's copy of sealed (journal version 1, no local journal)
    std::string localRegistered; // the sealed file with the portal's parts (journal version 1)
    // The portal's copy of sealed with the document status set to rejected; compared with
    // registered, it must come out newer.
    std::string rejected;
    // The portal's copy of sealed with the completed status; against rejected, two final statuses
    // give no order.
    std::string completed;
    // Portal copies of sealed whose registry journal carries version 4 or 5, each with its own
    // marker.
    std::string version4;
    std::string version5;
    // The local file at registry version 5, which still holds the local journal that the portal's
    // copy lacks.
    std::string version5Local;
    // The same registry version as version5 with a different marker, so the version number alone
    // cannot order the two.
    std::string version5OtherMarker;
    std::string version4LocalEdited; // local file at version 4 with a record made after the last one
    std::string version5LocalEdited; // version 5 local file, edited from version4Local's journal
    // The local file at registry version 4; against version5 it diverges, because its local
    // records are absent from the portal's copy.
    std::string version4Local;
    std::string addresseeCopy; // copy number 00001
    // Built by Registration::trailer from sealed; the table expects it to compare as Same with
    // localRegistered.
    std::string trailer;

    // Every text comes from one main builder or from a snapshot of it, so the order of steps fixes
    // what each copy contains. preparation is read before the first record is added, edited after
    // it, and sealed after signing and sealing. This makes each of them an earlier state of the
    // next one.
    Copies()
    {
        DocumentBuilder builder("PS-COMPARE");
        builder.invite(bob(), u"Lessor");
        builder.addAddressee(dave());
        preparation = builder.text();
        builder.addJournalRecord(u"edited");
        edited = builder.text();
        {
            // fromText starts from a snapshot of edited, so the main builder stays at edited and
            // can go on to be signed and sealed.
            DocumentBuilder again = DocumentBuilder::fromText(edited);
            again.addJournalRecord(u"edited again");
            editedAgain = again.text();
        }
        {
            // Branching from preparation rather than from edited gives a record that edited lacks
            // and the reverse, which is what Diverged needs.
            DocumentBuilder aside = DocumentBuilder::fromText(preparation);
            aside.addJournalRecord(u"edited aside");
            editedAside = aside.text();
        }
        // Signing and sealing come after edited was read, so sealed holds edited's journal record
        // and compares as newer than preparation.
        builder.sign(1, bob());
        builder.seal();
        sealed = builder.text();
        other = DocumentBuilder("PS-OTHER").text();

        // Each Registration is a fresh object, so a status or journal stamp set for one copy does
        // not carry over to the next one.
        registered = Registration().portalCopy(sealed);
        localRegistered = Registration().localCopy(sealed);
        rejected = Registration().status(u"6-Rejected").portalCopy(sealed);
        completed = Registration().status(u"3-Completed").portalCopy(sealed);
        version4 = Registration().journalStamp(4, "VER4").portalCopy(sealed);
        version5 = Registration().journalStamp(5, "VER5").portalCopy(sealed);
        version4Local = Registration().journalStamp(4, "VER4").localCopy(sealed);
        version5Local = Registration().journalStamp(5, "VER5").localCopy(sealed);
        version5OtherMarker = Registration().journalStamp(5, "XXXX").portalCopy(sealed);
        {
            // version4LocalEdited adds one local record on top of the version 4 local file.
            DocumentBuilder local = DocumentBuilder::fromText(version4Local);
            local.addJournalRecord(u"read the registered copy");
            version4LocalEdited = local.text();
            // The newer registry journal arrives in the edited file, which is edited once more.
            DocumentBuilder newer = DocumentBuilder::fromText(
                parsertest::replaceItem(version4LocalEdited, "Doc%Journal", journalOf(version5)));
            // version5LocalEdited holds every local record of version4LocalEdited plus one more,
            // with a newer registry journal spliced in. The table expects it to be SecondNewer
            // against version4LocalEdited, and Diverged against version5Local, which lacks those
            // local records.
            newer.addJournalRecord(u"after the merge");
            version5LocalEdited = newer.text();
        }
        // A different copy number of the same submission names another registered copy, which the
        // table expects to compare as DifferentDocuments.
        addresseeCopy = Registration(u"0123456789ABCDEF", u"00001").portalCopy(sealed);
        trailer = Registration().trailer(sealed);
    }

    // Loads a document text into a composite item and serializes only its Doc%Journal child. The
    // result is the registry journal alone, ready to be spliced into another text with
    // replaceItem.
    static std::string journalOf(const std::string& text)
    {
        kvdoc::CompositeItem document("KVX");
        document.setValueBytes(text);
        return kvdoc::serializeItem(document.findChild("Doc%Journal"), nullptr);
    }
};

class DocumentComparisonTest : public ::testing::Test
{
protected:
    // The function-local static builds the copies once, on first use, and every test shares them;
    // C++ runs that initialization only once, even across threads.
    static const Copies& copies()
    {
        static const Copies made;
        return made;
    }

    // Each test gets its own fixture object and so its own parser.
    kvservice::DocumentParser parser;
};

TEST_F(DocumentComparisonTest, ComparisonTable)
{
    // The table stores pointers to members of Copies rather than the texts, so the rows can be
    // written before copies() builds anything.
    struct Case
    {
        const char* name;
        std::string Copies::*first;
        std::string Copies::*second;
        DocumentComparison expected;
    };
    // Rows mostly come in swapped pairs: swapping the arguments turns FirstNewer into SecondNewer,
    // while Same, Diverged and DifferentDocuments stay the same. The two registry-4-and-5 rows
    // with local records differ because only one side keeps local records the other lacks.
    const Case cases[] = {
        { "identical texts", &Copies::edited, &Copies::edited, DocumentComparison::Same },
        { "another document", &Copies::edited, &Copies::other, DocumentComparison::DifferentDocuments },
        { "another registered copy", &Copies::registered, &Copies::addresseeCopy,
          DocumentComparison::DifferentDocuments },
        { "a record more in the first", &Copies::edited, &Copies::preparation, DocumentComparison::FirstNewer },
        { "a record more in the second", &Copies::preparation, &Copies::edited, DocumentComparison::SecondNewer },
        { "two records more", &Copies::editedAgain, &Copies::preparation, DocumentComparison::FirstNewer },
        { "edited apart", &Copies::edited, &Copies::editedAside, DocumentComparison::Diverged },
        { "edited apart, longer first", &Copies::editedAgain, &Copies::editedAside, DocumentComparison::Diverged },
        { "preparation and sealed", &Copies::preparation, &Copies::sealed, DocumentComparison::SecondNewer },
        { "sealed and preparation", &Copies::sealed, &Copies::preparation, DocumentComparison::FirstNewer },
        { "sealed and registered", &Copies::sealed, &Copies::registered, DocumentComparison::Diverged },
        { "registered and sealed", &Copies::registered, &Copies::sealed, DocumentComparison::Diverged },
        { "rejected after registration, first", &Copies::rejected, &Copies::registered,
          DocumentComparison::FirstNewer },
        { "rejected after registration, second", &Copies::registered, &Copies::rejected,
          DocumentComparison::SecondNewer },
        { "rejected and final", &Copies::rejected, &Copies::completed, DocumentComparison::Undecidable },
        { "registry 4 and 5", &Copies::version4, &Copies::version5, DocumentComparison::SecondNewer },
        { "registry 5 and 4", &Copies::version5, &Copies::version4, DocumentComparison::FirstNewer },
        { "registry 4 with local records and 5", &Copies::version4Local, &Copies::version5,
          DocumentComparison::Diverged },
        { "registry 5 with local records and 4", &Copies::version5Local, &Copies::version4,
          DocumentComparison::FirstNewer },
        { "one registry version, two markers", &Copies::version5, &Copies::version5OtherMarker,
          DocumentComparison::Undecidable },
        { "local file and the portal's copy", &Copies::localRegistered, &Copies::registered, DocumentComparison::Same },
        { "the portal's copy and the local file", &Copies::registered, &Copies::localRegistered,
          DocumentComparison::Same },
        { "local file and the trailer", &Copies::localRegistered, &Copies::trailer, DocumentComparison::Same },
        { "edited local file, registry moved on in the second", &Copies::version4LocalEdited,
          &Copies::version5LocalEdited, DocumentComparison::SecondNewer },
        { "newer registry in the first, local records newer in the second", &Copies::version5Local,
          &Copies::version4LocalEdited, DocumentComparison::Diverged },
    };
    // EXPECT rather than ASSERT lets every row run, and each failure is labelled with its row's
    // name.
    for (const Case& testCase : cases)
    {
        const DocumentComparison result =
            parser.compareDocumentCopies(copies().*testCase.first, copies().*testCase.second);
        // Comparing names as strings makes a failing row print both results as words.
        EXPECT_EQ(nameOf(result), std::string(nameOf(testCase.expected))) << testCase.name;
    }
}

TEST_F(DocumentComparisonTest, CopiesCompareAsTheirTexts)
{
    // The two copies are parsed for different users, yet they order the same way as their texts
    // did in the table.
    const auto first = parser.parseDocumentCopy(copies().edited, u"8.0.0.0.2");
    const auto second = parser.parseDocumentCopy(copies().preparation, u"8.0.0.0.4");
    EXPECT_EQ(parser.compareDocumentCopies(first, second), DocumentComparison::FirstNewer);
    EXPECT_EQ(parser.compareDocumentCopies(second, first), DocumentComparison::SecondNewer);
    EXPECT_EQ(parser.compareDocumentCopies(first, first), DocumentComparison::Same);
}

// A null copy on either side yields Undecidable rather than an exception.
TEST_F(DocumentComparisonTest, AMissingCopyIsUndecidable)
{
    const auto copy = parser.parseDocumentCopy(copies().edited, u"");
    EXPECT_EQ(parser.compareDocumentCopies(copy, nullptr), DocumentComparison::Undecidable);
    EXPECT_EQ(parser.compareDocumentCopies(nullptr, copy), DocumentComparison::Undecidable);
}

// The overload that takes texts parses both sides first, so a malformed text on either side throws
// keCorruptedDocument instead of returning Undecidable.
TEST_F(DocumentComparisonTest, ParseFailuresOfTheTextsPropagate)
{
    EXPECT_THROW(parser.compareDocumentCopies(copies().edited, std::string("not a document")),
                 kvdoc::keCorruptedDocument);
    EXPECT_THROW(parser.compareDocumentCopies(std::string("{"), copies().edited), kvdoc::keCorruptedDocument);
}
} // namespace
