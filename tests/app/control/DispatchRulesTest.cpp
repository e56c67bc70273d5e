// The pure rules of the dispatch, the file names and the small formats.

#include "app/control/common/DispatchRules.h"
#include "app/control/AppController.h"
#include "app/control/GatedOperations.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/text/WideText.h"

#include <gtest/gtest.h>

namespace
{
using dispatchrules::MessageKey;

// The message is one JSON object with a single member on one line; the second case shows that
// double quotes inside the value come back escaped with a backslash, so a path holding quotes
// still gives a well-formed object.
TEST(ActionMessageTest, IsOneMemberObjectOnOneLine)
{
    EXPECT_EQ(actionmessage::make("CLICK", "av_Exit"), "{\"CLICK\": \"av_Exit\"}");
    EXPECT_EQ(actionmessage::make("COMMAND", "/tmp/a \"b\".kvx"), "{\"COMMAND\": \"/tmp/a \\\"b\\\".kvx\"}");
}

// Where a message holds several members, a known key of higher rank wins over one written before
// it: INIT and COMMAND each beat a CLICK that comes first. An unknown key, an array, text that is
// not JSON and the empty string all give none with an empty value.
TEST(DispatchRulesTest, FirstKnownKeyDecides)
{
    const struct
    {
        const char* message;
        MessageKey key;
        const char* value;
    } cases[] = {
        { "{\"INIT\": \"da3zaro\"}", MessageKey::init, "da3zaro" },
        { "{\"CLICK\": \"av_Exit\", \"INIT\": \"x\"}", MessageKey::init, "x" },
        { "{\"CLICK\": \"av_Open\", \"COMMAND\": \"/p\"}", MessageKey::command, "/p" },
        { "{\"QUERY\": \"incoming\"}", MessageKey::query, "incoming" },
        { "{\"CLICK\": \"av_Seal\"}", MessageKey::click, "av_Seal" },
        { "{\"OTHER\": \"av_Seal\"}", MessageKey::none, "" },
        { "[\"CLICK\"]", MessageKey::none, "" },
        { "not json", MessageKey::none, "" },
        { "", MessageKey::none, "" },
    };
    // Each expectation streams its message, so a failing row is named in the output.
    for (const auto& entry : cases)
    {
        const auto parsed = dispatchrules::parseMessage(entry.message);
        EXPECT_EQ(parsed.key, entry.key) << entry.message;
        EXPECT_EQ(parsed.value, juce::String(entry.value)) << entry.message;
    }
}

// Surrounding blanks are trimmed first, then a matched pair of double or single quotes is removed;
// a lone double quote has no partner and comes back unchanged.
TEST(DispatchRulesTest, CommandPathLosesBlanksThenQuotes)
{
    EXPECT_EQ(dispatchrules::commandPath("  \"/tmp/my file.kvx\"  "), "/tmp/my file.kvx");
    EXPECT_EQ(dispatchrules::commandPath(" '/tmp/a.pdf' "), "/tmp/a.pdf");
    EXPECT_EQ(dispatchrules::commandPath("/tmp/plain.txt"), "/tmp/plain.txt");
    EXPECT_EQ(dispatchrules::commandPath("\""), "\"");
}

// Case does not matter (RUN.Js is refused, notes.TxT accepted), and only the last extension
// counts, so a.exe.txt is accepted; an empty path is refused.
TEST(DispatchRulesTest, RefusesExecutableDrops)
{
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = { { "/x/run.exe", false }, { "/x/RUN.Js", false },   { "/x/a.ws", false },     { "/x/a.wsh", false },
                  { "/x/a.ps1", false },   { "/x/a.jse", false },    { "/x/a.msi", false },    { "/x/a.pdf", true },
                  { "/x/a.kvx", true },    { "/x/notes.TxT", true }, { "/x/a.exe.txt", true }, { "", false } };
    for (const auto& entry : cases)
        EXPECT_EQ(dispatchrules::acceptsDrop(entry.path), entry.accepted) << entry.path;
}

// Both the empty string and the placeholder text count as unset. A default GeoDateTime is a null
// date, and setting only its zone offset to 60 minutes is enough to make it non-null.
TEST(DispatchRulesTest, UnsetFieldsAndNullDates)
{
    EXPECT_FALSE(dispatchrules::isFieldSet(""));
    EXPECT_FALSE(dispatchrules::isFieldSet("... reference ..."));
    EXPECT_TRUE(dispatchrules::isFieldSet("REF-1"));
    kvutils::GeoDateTime date;
    EXPECT_TRUE(dispatchrules::isNullDate(date));
    date.tzOffsetMinutes = 60;
    EXPECT_FALSE(dispatchrules::isNullDate(date));
}

// Characters that are awkward in file names are mapped one for one: slash and backslash become #,
// a colon becomes a dot, and a question mark becomes !, while accented letters stay. The parts are
// joined by an underscore, and the uid goes in parentheses before .kvx. In the third case the bare
// dots stay, and only the slash in the uid becomes #.
TEST(DocumentFileNamesTest, FetchedNameMapsCharactersAndEndsWithUid)
{
    EXPECT_EQ(documentfilenames::fetchedDocumentName(u"A/B", u"Été: résumé?", u"X1"), u"A#B_Été. résumé!(X1).kvx");
    EXPECT_EQ(documentfilenames::fetchedDocumentName(u"a\\b", u"<c>|\"'`^@§€", u"U"), u"a#b__c_!----$##(U).kvx");
    EXPECT_EQ(documentfilenames::fetchedDocumentName(u"..", u"..", u"../x"), u".._..(..#x).kvx");
}

// A name built from hostile parts must still resolve to a direct child of the folder. For a name
// that climbs out, such as ../escape.kvx or .., insideFolder gives the default File, while a
// leading tilde stays part of the name.
TEST(DocumentFileNamesTest, FetchedNameStaysInsideItsFolder)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto name = widetext::toJuce(documentfilenames::fetchedDocumentName(u"../../etc", u"passwd", u"1"));
    EXPECT_EQ(documentfilenames::insideFolder(folder, name).getParentDirectory(), folder);
    EXPECT_EQ(documentfilenames::insideFolder(folder, "../escape.kvx"), juce::File());
    EXPECT_EQ(documentfilenames::insideFolder(folder, ".."), juce::File());
    EXPECT_EQ(documentfilenames::insideFolder(folder, "~root(1).kvx").getParentDirectory(), folder);
}

// Importing drops a leading ~~_ and replaces only the last extension with .kvx. With an empty
// first argument, a new document is named DOC plus the timestamp with its colons removed, and it
// lands in the given folder.
TEST(DocumentFileNamesTest, ImportedAndNewDocumentNames)
{
    const juce::File folder("/in");
    EXPECT_EQ(documentfilenames::importedDocumentFile(juce::File("/in/~~_report.pdf")).getFullPathName(),
              "/in/report.kvx");
    EXPECT_EQ(documentfilenames::importedDocumentFile(folder.getChildFile("report.final.pdf")).getFullPathName(),
              "/in/report.final.kvx");
    EXPECT_EQ(documentfilenames::newDocumentFile({}, folder, "2026-12-12T08:30:00+01:00").getFullPathName(),
              "/in/DOC2026-12-12T083000+0100.kvx");
}

// The hash is written as sixteen upper-case hex digits padded with leading zeros, and the empty
// string hashes to all zeros.
TEST(DocumentFileNamesTest, PathHashIsPolynomialOverCodePoints)
{
    EXPECT_EQ(documentfilenames::pathHash(""), "0000000000000000");
    EXPECT_EQ(documentfilenames::pathHash("ab"), "00000000000026A7");
    // Wraps modulo 2^64 without trouble on a long path.
    EXPECT_EQ(documentfilenames::pathHash(juce::String::repeatedString("z", 200)).size(), 16u);
}

// Two calls on the same path must give different ids, so the id cannot depend on the path alone;
// both must be upper-case hex, and the first is checked to be sixteen long.
TEST(DocumentFileNamesTest, PreSubmissionIdsDifferForDocumentsSavedAtOnePath)
{
    const std::string first = documentfilenames::preSubmissionId("/in/contract.kvx");
    const std::string second = documentfilenames::preSubmissionId("/in/contract.kvx");
    EXPECT_NE(first, second);
    for (const std::string& id : { first, second })
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    EXPECT_EQ(first.size(), 16u);
}

// Up to 1024 the size stays in bytes. Above that it shows whole K or M rounded down: 1025 gives 1
// K, and one byte over a MiB gives 1 M. The listing frames the id between underscore rules.
TEST(ControllerFormatsTest, SizesAndAnswerListing)
{
    EXPECT_EQ(ContentFiles::sizeText(1024), "1024 B");
    EXPECT_EQ(ContentFiles::sizeText(1025), "1 K");
    EXPECT_EQ(ContentFiles::sizeText(3u << 20), "3 M");
    EXPECT_EQ(ContentFiles::sizeText((1u << 20) + 1), "1 M");
    EXPECT_EQ(gatedoperations::answerListing("ABC.1"), "____________\n[ABC.1] -----------\n_____________\n");
}
} // namespace
