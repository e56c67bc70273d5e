// The registry journal kept by a merge of the local file with the portal's registry view: the stamp's date
// decides first, and a merge that keeps the local parts gives the local bytes back, so nothing is written again.
#include "services/parser/DocumentParser.h"
#include "support/ParserFixtures.h"

#include "model/items/CompositeItem.h"

#include <gtest/gtest.h>

namespace
{
using kvinterfaces::DocumentComparison;
using parsertest::dateAt;
using parsertest::DocumentBuilder;
using parsertest::Registration;

std::string journalOf(const std::string& text)
{
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    return document.findChild("Doc%Journal").getValueBytes(nullptr);
}

TEST(MergeStampOrder, TheJournalWithTheLaterDateIsKeptAndAnUnchangedMergeWritesNothing)
{
    parsertest::installDocumentModel();
    DocumentBuilder builder("PS-STAMPS");
    builder.addAddressee(parsertest::dave());
    builder.seal();
    const std::string sealed = builder.text();
    const std::string local =
        Registration().status(u"2-Registered", dateAt(2024, 5, 2, 10)).journalStamp(3, "LOCL").localCopy(sealed);
    struct Case
    {
        const char* label;
        kvutils::GeoDateTime portalDate;
        std::int32_t portalVersion;
        bool portalJournalKept;
    };
    const Case cases[] = {
        { "later date, higher version", dateAt(2024, 5, 2, 11), 4, true },
        { "later date, lower version: the date is decided first", dateAt(2024, 5, 2, 11), 2, true },
        { "earlier date, higher version: the local journal stays", dateAt(2024, 5, 2, 9), 9, false },
        { "same date, higher version", dateAt(2024, 5, 2, 10), 4, true },
        { "same date, lower version", dateAt(2024, 5, 2, 10), 2, false },
    };
    kvservice::DocumentParser parser;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        const std::string trailer = Registration()
                                        .status(u"2-Registered", testCase.portalDate)
                                        .journalStamp(testCase.portalVersion, "PORT")
                                        .trailer(sealed);
        std::string merged;
        parser.mergeDocumentCopies(local, trailer, merged);
        EXPECT_EQ(journalOf(merged), journalOf(testCase.portalJournalKept ? trailer : local));

        // The refresh that comes next merges the same registry view into the merged file: nothing changes,
        // so the file's own bytes come back and nothing is written again, on every later refresh too.
        std::string again;
        parser.mergeDocumentCopies(merged, trailer, again);
        EXPECT_EQ(again, merged);
        if (!testCase.portalJournalKept && testCase.portalVersion > 3)
        {
            const auto comparison = parser.compareDocumentCopies(merged, trailer);
            EXPECT_TRUE(comparison == DocumentComparison::SecondNewer || comparison == DocumentComparison::Diverged)
                << "the registry version still asks for a merge, which writes nothing";
        }
    }
}
} // namespace
