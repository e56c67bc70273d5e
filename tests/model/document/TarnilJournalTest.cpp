/*
 * Tests the journal and the notes that a Tarnil document keeps. addJournalRecord appends a
 * Record%NNNN to the Log of Local%Journal, carrying the journal stamp's version and marker from
 * before the record. It then bumps that stamp with a new marker and returns the record number.
 * addNote works like appendNoteText on Local%Note. Documents come from newDocument or a default
 * Tarnil, which gets a journal or a note on first use.
 */
#include "DocumentTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"

using namespace kvdoc;
using namespace doctest;

namespace
{
CompositeItem& journalOf(Tarnil& document)
{
    return document.getChildAs<CompositeItem>("Local%Journal");
}

CompositeItem& stampOf(CompositeItem& part)
{
    return part.getChildAs<CompositeItem>("VersionTag");
}

// The short date is turned into UTF-16 so it can be spliced into note text.
std::u16string shortDate(const kvutils::GeoDateTime& date)
{
    return kvutils::fromUtf8(date.formatShort());
}
} // namespace

TEST(TarnilJournal, RecordsTakeTheVersionBeforeTheirBump)
{
    auto document = newDocument();
    auto& journal = journalOf(*document);
    const std::string creationMarker = stampOf(journal).getBinary("Marker");

    EXPECT_EQ(document->addJournalRecord(u"Editor: Anne", u"opened"), 1);
    const auto& log = journal.getChildAs<CompositeItem>("Log");
    const auto& first = log.getChildAs<CompositeItem>("Record%0001");
    EXPECT_EQ(first.getInteger("OnVersion"), 1);
    // OnMarker is the creation stamp's marker taken before the bump, and it is written in hex.
    EXPECT_EQ(first.getBinary("OnMarker"), creationMarker);
    EXPECT_EQ(first.findChild("OnMarker").byteRepresentation(), ByteRepresentation_Hex);
    EXPECT_EQ(first.getText("Context"), u"Editor: Anne");
    EXPECT_EQ(first.getText("Action"), u"opened");
    EXPECT_FALSE(first.getDateTime("At").isNull());
    EXPECT_EQ(stampOf(journal).getInteger("Version"), 2);
    // The bump replaced both the version and the marker.
    EXPECT_NE(stampOf(journal).getBinary("Marker"), creationMarker);

    const std::string secondMarker = stampOf(journal).getBinary("Marker");
    EXPECT_EQ(document->addJournalRecord(u"", u""), 2);
    const auto& second = log.getChildAs<CompositeItem>("Record%0002");
    EXPECT_EQ(second.getInteger("OnVersion"), 2);
    EXPECT_EQ(second.getBinary("OnMarker"), secondMarker);
    // An empty context is left out, while an empty action is still stored.
    EXPECT_FALSE(second.contains("Context"));
    EXPECT_TRUE(second.contains("Action"));

    // The document still fits the schema and reads back.
    std::string bytes;
    EXPECT_NO_THROW(document->serialize(bytes));
}

TEST(TarnilJournal, GivenTimesAndANewJournal)
{
    Tarnil document;
    kvutils::GeoDateTime at;
    at.parseIso("2020-05-06T07:08:09-05:30");
    EXPECT_EQ(document.addJournalRecord(at, u"c", u"a"), 1);
    auto& journal = journalOf(document);
    // A journal made on demand by addJournalRecord carries no creation date.
    EXPECT_FALSE(journal.contains("DateDocumentCreated"));
    EXPECT_EQ(stampOf(journal).getInteger("Version"), 2);
    const auto& log = journal.getChildAs<CompositeItem>("Log");
    // A given time keeps its own offset, -05:30 here, and is not converted.
    EXPECT_EQ(log.getChildAs<CompositeItem>("Record%0001").getDateTime("At").formatIso(), "2020-05-06T07:08:09-05:30");

    document.addJournalRecord(kvutils::GeoDateTime(), u"c", u"null date");
    // A null time is replaced by a non-null one.
    EXPECT_FALSE(log.getChildAs<CompositeItem>("Record%0002").getDateTime("At").isNull());
}

TEST(TarnilJournal, TheTenThousandthRecord)
{
    Tarnil document;
    document.addJournalRecord(u"", u"first");
    auto& log = journalOf(document).getChildAs<CompositeItem>("Log");
    // The fillers bring the Log to 9999 children, so the next record is number 10000: the number
    // follows the count of all Log children, and the key grows past four digits.
    for (int number = 2; number < 10000; ++number)
        log.addChild(std::make_unique<CompositeItem>("Filler"));
    EXPECT_EQ(document.addJournalRecord(u"", u"ten thousandth"), 10000);
    EXPECT_TRUE(log.contains("Record%10000"));
}

TEST(TarnilJournal, AJournalWithoutStampIsRefusedUntouched)
{
    Tarnil document;
    document.addChild(std::make_unique<CompositeItem>("Local%Journal"));
    EXPECT_THROW(document.addJournalRecord(u"", u"x"), keCorruptedDocument);
    // The refusal comes before any change, so no Log was added.
    EXPECT_FALSE(journalOf(document).contains("Log"));
}

TEST(TarnilJournal, NotesNewestFirst)
{
    auto document = newDocument("x", u"Contract", u"created", u"Create Kavro Document");
    auto& note = document->getChildAs<CompositeItem>("Local%Note");
    const std::u16string creationDate = shortDate(stampOf(note).getDateTime("Date"));

    EXPECT_EQ(document->addNote(u"signed", u"Signer"), 2);
    const std::u16string firstDate = shortDate(stampOf(note).getDateTime("Date"));
    EXPECT_EQ(document->addNote(u"sealed", u"Sealer"), 3);

    // Each note goes in front of all earlier ones, and each header names the context and date of
    // the entry below it.
    EXPECT_EQ(note.getText("Text"), u"sealed\n---------- [Signer," + firstDate +
                                        u"]:\nsigned\n---------- [Create Kavro "
                                        u"Document," +
                                        creationDate + u"]:\ncreated");
    EXPECT_EQ(note.getText("Context"), u"Sealer");
}

TEST(TarnilJournal, FirstNoteOfADocumentWithoutOne)
{
    Tarnil document;
    // A document without a note gets one that is appended to at once, so the first call already
    // returns version 2.
    EXPECT_EQ(document.addNote(u"first", u"Me"), 2);
    auto& note = document.getChildAs<CompositeItem>("Local%Note");
    const std::u16string text = note.getText("Text");
    EXPECT_EQ(text.rfind(u"first\n---------- [,", 0), 0u) << "the entry once, then the new note's header";
    // The 16 extra characters are the short date, as in 2021-03-04 09:05.
    EXPECT_EQ(text.size(), std::u16string(u"first\n---------- [,]:\n").size() + 16);
    EXPECT_EQ(note.getText("Context"), u"Me");
    // The note created for a document that had none is owned by *.
    EXPECT_EQ(note.getText("Owner"), u"*");
}
