/*
 * Drives DirectoryService against a scripted HTTP server. Each test installs a handler for the
 * directory or certificate route, builds a fresh service on the shared CommsManager, and checks
 * the persons findPersons returns or the bytes requestCertificate decodes. The server records
 * every request, so tests can count directory fetches. That count shows that a directory read
 * whole is kept in memory, while a failed, empty or unreadable read is asked for again at the next
 * look-up. Some tests also call DirectoryTextReader::read directly, to show that a text that
 * cannot be read whole throws and leaves its output empty.
 */
#include "services/directory/DirectoryService.h"
#include "model/base/ByteCodecs.h"
#include "model/base/keException.h"
#include "services/comms/CommsManager.h"
#include "services/directory/DirectoryRecordReader.h"
#include "support/CommsScriptedServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kvinterfaces::Person;
using kvservice::DirectoryService;
using tarniltest::CommsRecordedRequest;
using tarniltest::CommsScriptedReply;
using tarniltest::CommsScriptedServer;

namespace
{
// Only a GET to exactly this target gets the scripted text; the '*' is compared as a plain
// character of the route, not as a pattern.
const std::string directoryTarget = "/portal/community/*/directory";

// server is declared before comms on purpose: members are initialised in declaration order, and
// comms is built from server.baseAddress().
class DirectoryServiceTest : public ::testing::Test
{
protected:
    CommsScriptedServer server;
    // One manager shared by every service a test builds; UnreachablePortalGivesNobody resets it so
    // that only one manager exists at a time.
    std::shared_ptr<kvcomm::CommsManager> comms =
        std::make_shared<kvcomm::CommsManager>("kavro002", server.baseAddress());

    // Replaces any earlier handler, so calling it again within a test changes what the next fetch
    // sees; text is captured by value so the lambda does not depend on the caller's string.
    void serveDirectory(const std::string& text)
    {
        server.setHandler(
            [text](const CommsRecordedRequest& request)
            {
                if (request.target == directoryTarget && request.method == "GET")
                    return CommsScriptedReply::make(200, text);
                // Any other route or method gets a 404, so a service that asks the wrong place
                // reads nothing.
                return CommsScriptedReply::make(404, "no such route");
            });
    }

    // Counts only directory fetches among all recorded requests, so other routes do not disturb
    // the count; clearRequests starts it from zero again.
    std::size_t directoryRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.target == directoryTarget ? 1 : 0;
        return count;
    }
};

// Keeps the order findPersons returned, so comparing these lists also checks the order of the
// result.
std::vector<std::u16string> displayNames(const std::vector<std::shared_ptr<Person>>& persons)
{
    std::vector<std::u16string> names;
    for (const auto& person : persons)
        names.push_back(person->getDisplayName());
    return names;
}

TEST_F(DirectoryServiceTest, ReadsEntriesIntoPersonsInSearchKeyOrder)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::u16string> persons;
    };
    // Each case is served to a new service, so no case sees another's cached read; an empty query
    // with a limit of 20 returns everyone read. The expected lists are in the order findPersons
    // returns them, e.g. "Ann Roe" before "Doe". The 18-byte banner case expects nobody at all,
    // not just the loss of that one entry.
    const Case cases[] = {
        { "two entries, the last stored like the first",
          "1.SURNAME = Doe\n1.BANNER: FEA00000000000FA0200000001F34567\n2.FIRST_NAME=Ann\n2.SURNAME=Roe",
          { u"Ann Roe", u"Doe" } },
        { "civility and first name before the surname",
          "# Kavro directory (emulator), 1 persons\n1.TYPE=2\n1.CIVILITY=Mrs\n1.FIRST_NAME=Alice\n1.SURNAME=Durand\n",
          { u"Mrs Alice Durand" } },
        { "no surname", "1.CIVILITY=Mr\n1.FIRST_NAME=Jo\n2.TYPE=1\n", { u"anonymous", u"Mr Jo anonymous" } },
        { "a number that does not grow continues the entry", "2.X=1\n1.SURNAME=Late\n", { u"Late" } },
        { "lines numbered 0 and 1 fill the first entry", "0.SURNAME=Zero\n1.FIRST_NAME=One\n", { u"One Zero" } },
        { "keys of '#' and digits are ignored", "1.#3=Ignored\n1.SURNAME=Kept\n", { u"Kept" } },
        { "a key given again replaces the earlier value",
          "1.SURNAME=First\n1.SURNAME=Second\n2.SURNAME=Other\n",
          { u"Other", u"Second" } },
        { "keys in any order",
          "1.PUB_KEY_CERT=AAEC\n1.SURNAME=Durand\n1.BANNER=FEA00000000000FA0200000001F34567\n1.FIRST_NAME=Alice\n"
          "1.CIVILITY=Mrs\n2.SURNAME=Roe\n2.TYPE=2\n2.FIRST_NAME=Ann\n",
          { u"Ann Roe", u"Mrs Alice Durand" } },
        { "a line of another form inside an entry is skipped",
          "1.SURNAME=Doe\nrest of a value\n1.FIRST_NAME=Jo\n2.SURNAME=Roe\n",
          { u"Jo Doe", u"Roe" } },
        { "a banner of 18 bytes makes the whole read unusable",
          "1.SURNAME=Long\n1.BANNER=FEA0:0000:0000:00FA:0200:0000:0100:0000:0000\n2.SURNAME=Short\n",
          {} },
        { "a name not UTF-8 keeps its entry", "1.SURNAME=\xff Doe\n", { u"\uFFFD Doe" } },
        { "CR LF lines, blanks and ':'", "1.FIRST_NAME=\tTab\r\n\r\n1.SURNAME :   Blank   \r\n", { u"Tab Blank" } },
        { "other lines are skipped", "hello\n1SURNAME=No\n1.SUR NAME=No\n.SURNAME=No\n1.SURNAME=Yes\n", { u"Yes" } },
        { "UTF-8 names", "1.SURNAME=\xc3\x89lise\n", { u"\u00c9lise" } },
        { "same name and banner leave one person",
          "1.SURNAME=Twin\n1.BANNER=0000:0000:0000:0000:0000:0000:0000:0001\n1.PUB_KEY_CERT=first\n"
          "2.SURNAME=Twin\n2.BANNER=0000:0000:0000:0000:0000:0000:0000:0001\n2.PUB_KEY_CERT=second\n"
          "3.SURNAME=Twin\n",
          { u"Twin", u"Twin" } },
        { "only comments give nobody", "# Kavro directory (emulator), 0 persons\n", {} },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        serveDirectory(testCase.text);
        // Built after serveDirectory so that its first look-up fetches this case's text.
        DirectoryService service(comms);
        EXPECT_EQ(testCase.persons, displayNames(service.findPersons(u"", 20)));
    }

    // The later of two equal entries wins.
    const auto twinCase = std::find_if(
        std::begin(cases), std::end(cases),
        [](const Case& testCase) { return std::string(testCase.name) == "same name and banner leave one person"; });
    ASSERT_NE(twinCase, std::end(cases));
    // In the twin case, entries 1 and 2 share surname and banner and give one person, while entry
    // 3 has no banner and stays apart, which is why the full list holds two Twins. This query
    // returns one person, and its certificate "second" shows the later of the two merged entries
    // supplied the data.
    serveDirectory(twinCase->text);
    DirectoryService service(comms);
    const auto twins = service.findPersons(u"twin [0000", 20);
    ASSERT_EQ(1u, twins.size());
    EXPECT_EQ("second", twins[0]->getCertificate());
}

TEST_F(DirectoryServiceTest, BannerGivesCommunityUserIdAndTailParts)
{
    struct Case
    {
        std::string banner;
        uint32_t px;
        uint32_t cc;
        uint64_t userId;
        uint8_t high;
        int32_t middle;
        int32_t low;
    };
    // The first and last rows give the same banner with and without colons and expect the same
    // fields; the second row adds a leading 0x, which must be accepted.
    const Case cases[] = {
        { "FEA0:0000:0000:00FA:0200:0000:01F3:4567", 0xFEA00000u, 0xFAu, 0x0200000001ull, 0xF, 0x345, 0x67 },
        { "0x0000:0001:0000:0002:0000:0000:0320:10AB", 1, 2, 3, 2, 0, 0x10AB },
        { "0000:0000:0000:0000:0000:0000:000F:FF01", 0, 0, 0, 0, 15, 0xFF01 },
        { "FEA00000000000FA0200000001F34567", 0xFEA00000u, 0xFAu, 0x0200000001ull, 0xF, 0x345, 0x67 },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.banner);
        // The certificate is kept as written, including '+', '/' and '='.
        serveDirectory("1.SURNAME=Doe\n1.BANNER=" + testCase.banner + "\n1.PUB_KEY_CERT=MIIB+/=\n");
        DirectoryService service(comms);
        const auto found = service.findPersons(u"doe", 20);
        ASSERT_EQ(1u, found.size());
        const Person& person = *found[0];
        ASSERT_NE(nullptr, person.getCommunity());
        EXPECT_EQ(testCase.px, person.getCommunity()->getPX());
        EXPECT_EQ(testCase.cc, person.getCommunity()->getCC());
        // A community built from a banner carries no text at index 0.
        EXPECT_EQ(u"", person.getCommunity()->getText(0));
        EXPECT_EQ(testCase.userId, person.getUserId());
        EXPECT_EQ(testCase.high, person.getTailHigh());
        EXPECT_EQ(testCase.middle, person.getTailMiddle());
        EXPECT_EQ(testCase.low, person.getTailLow());
        // Every banner row expects 9 and 0 here, whatever its digits; the entry below, which has
        // no banner, expects 0.
        EXPECT_EQ(9, person.getFirstNumber());
        EXPECT_EQ(0, person.getSecondNumber());
        EXPECT_EQ("MIIB+/=", person.getCertificate());
        // The lower-case name is "doe" for surname "Doe", and it is what the query "doe" matches.
        EXPECT_EQ(u"doe", person.getLowerCaseName());
    }

    // Without a banner only the names and the certificate are set.
    serveDirectory("1.SURNAME=Plain\n1.PUB_KEY_CERT=abc\n");
    // A new service is needed: the one from the loop already holds a directory read whole and
    // would not fetch again.
    DirectoryService service(comms);
    const auto found = service.findPersons(u"plain", 20);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(nullptr, found[0]->getCommunity());
    EXPECT_EQ(0u, found[0]->getUserId());
    EXPECT_EQ(0, found[0]->getFirstNumber());
    EXPECT_EQ("abc", found[0]->getCertificate());
}

TEST_F(DirectoryServiceTest, LooksUpTheNamePartOfTheQuery)
{
    // Served once; every query below runs on the same service and so on the same cached read.
    serveDirectory("# test directory\n"
                   "1.CIVILITY=Mrs\n1.FIRST_NAME=Alice\n1.SURNAME=Durand\n"
                   "1.BANNER=FEA0:0000:0000:00FA:0200:0000:0100:0000\n"
                   "2.SURNAME=Doe\n2.BANNER=0xFEA0:0000:0000:00FA:0200:0000:0200:0000\n"
                   "3.FIRST_NAME=Ann\n3.SURNAME=Roe\n"
                   "4.SURNAME=\xc3\x89lise\n");
    DirectoryService service(comms);
    struct Case
    {
        std::u16string query;
        std::vector<std::u16string> persons;
    };
    // Blank queries and one with a tab inside return everyone. Otherwise the query is trimmed and
    // cut at '@' or '[', and matching ignores case, including for É. A banner query matches the
    // banner as written from its start: "fea0:0000:0000:00fa" finds both banners with that prefix,
    // while "0xfea0" finds only Doe, whose banner was written with 0x.
    const Case cases[] = {
        { u"", { u"Ann Roe", u"Doe", u"Mrs Alice Durand", u"\u00c9lise" } },
        { u"   ", { u"Ann Roe", u"Doe", u"Mrs Alice Durand", u"\u00c9lise" } },
        { u"Do\te", { u"Ann Roe", u"Doe", u"Mrs Alice Durand", u"\u00c9lise" } },
        { u"  Doe   @ Community (1A2b) ", { u"Doe" } },
        { u"DUR", { u"Mrs Alice Durand" } },
        { u"mrs a", { u"Mrs Alice Durand" } },
        { u"ann roe [", { u"Ann Roe" } },
        { u"\u00c9LI", { u"\u00c9lise" } },
        { u"FEA0:0000:0000:00FA:0200:0000:0100:0000", { u"Mrs Alice Durand" } },
        { u"fea0:0000:0000:00fa", { u"Doe", u"Mrs Alice Durand" } },
        { u"0xfea0", { u"Doe" } },
        { u"nobody", {} },
    };
    // The query is narrowed one code unit at a time for the failure message only, so non-ASCII
    // characters print garbled.
    for (const Case& testCase : cases)
        EXPECT_EQ(testCase.persons, displayNames(service.findPersons(testCase.query, 20)))
            << std::string(testCase.query.begin(), testCase.query.end());
    // The directory was read once and every look-up answered from memory.
    EXPECT_EQ(1u, directoryRequests());
    // The single fetch must be a GET with an empty body.
    const auto log = server.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("GET", log[0].method);
    EXPECT_TRUE(log[0].body.empty());
}

TEST_F(DirectoryServiceTest, FailedOrEmptyReadsAreRetriedAtTheNextLookUp)
{
    // calls counts every request, whatever its route. The first four fetches get a 503, a text
    // with no entries, an entry with an unreadable banner and an out-of-range number; every later
    // fetch gets one valid entry.
    int calls = 0;
    server.setHandler(
        [&calls](const CommsRecordedRequest&)
        {
            ++calls;
            if (calls == 1)
                return CommsScriptedReply::make(503, "maintenance");
            if (calls == 2)
                return CommsScriptedReply::make(200, "# nobody yet\n");
            if (calls == 3)
                return CommsScriptedReply::make(200, "1.SURNAME=A\n1.BANNER=\xff\xfe\n2.SURNAME=\xff\n");
            if (calls == 4)
                return CommsScriptedReply::make(200, "99999999999.SURNAME=Number\n");
            return CommsScriptedReply::make(200, "1.SURNAME=Doe\n");
        });
    DirectoryService service(comms);
    EXPECT_TRUE(service.findPersons(u"doe", 20).empty()); // 503
    EXPECT_TRUE(service.findPersons(u"doe", 20).empty()); // nobody
    // An entry that cannot be read (a banner that is none) fails the whole read: nobody was read, and the next
    // look-up asks again.
    EXPECT_TRUE(service.findPersons(u"doe", 20).empty());
    EXPECT_EQ(3, calls);
    EXPECT_TRUE(service.findPersons(u"", 20).empty()); // number out of range: nobody again
    EXPECT_EQ(4, calls);
    EXPECT_EQ(std::vector<std::u16string> { u"Doe" }, displayNames(service.findPersons(u"", 20)));
    EXPECT_EQ(5, calls);
    EXPECT_EQ(std::vector<std::u16string> { u"Doe" }, displayNames(service.findPersons(u"", 20)));
    EXPECT_EQ(5, calls) << "a directory read whole is kept";
    // A number out of range ends the read: the entries before it are not taken either.
    kvservice::DirectoryTextReader::Directory beyond;
    // 2147483648 is one above the largest 32-bit signed value, so read throws std::out_of_range;
    // beyond stays empty, and entry 1 read before the number is dropped with it.
    EXPECT_THROW(kvservice::DirectoryTextReader::read("1.SURNAME=A\n2147483648.SURNAME=B\n", beyond),
                 std::out_of_range);
    EXPECT_TRUE(beyond.empty());
    kvservice::DirectoryTextReader::Directory within;
    // 2147483647 is the largest number accepted, and leading zeros do not matter; the returned 2
    // matches the two entries read.
    EXPECT_EQ(2, kvservice::DirectoryTextReader::read("1.SURNAME=A\n002147483647.SURNAME=B\n", within));
}

// A text whose lines show a value spilt over a line break, where it could hide a genuine person, or whose
// number is out of range, is unusable as a whole: nobody is taken from it, and the next look-up asks again.
TEST_F(DirectoryServiceTest, ATextThatCannotBeReadWholeGivesNobodyAndIsAskedAgain)
{
    // Alice, and a key that is not hers.
    const std::string alice = "FEA0:0000:0000:00FA:0200:0000:0100:0000";
    const std::string bob = "FEA0:0000:0000:00FA:0200:0000:0200:0000";
    // Builds the three lines of one entry under the given number, so cases can splice entries
    // between stray lines.
    const auto entry = [](int number, const std::string& surname, const std::string& banner, const std::string& key)
    {
        const std::string prefix = std::to_string(number) + ".";
        return prefix + "SURNAME=" + surname + "\n" + prefix + "BANNER=" + banner + "\n" + prefix +
               "PUB_KEY_CERT=" + key + "\n";
    };
    struct Case
    {
        const char* name;
        std::string text;
        bool spill;
    };
    // Cases marked spill expect DirectorySpill from fetchDirectory, and the others
    // std::out_of_range. Each mixes Alice's banner or good entries with lines that would otherwise
    // be taken, so nothing may survive.
    const Case cases[] = {
        { "a member's value repeats an earlier entry's number, then gives Alice's banner another key",
          entry(1, "Durand", alice, "ALICE") + "2.SURNAME=Mallory\n2.FOR=x\n1.FOR=y\n" +
              entry(4, "Durand", alice, "STRAY") + "2.PUB_KEY_CERT=MALLORY\n" + entry(3, "Roe", bob, "BOB"),
          true },
        { "the member's own lines come back after the spilt entry",
          "1.SURNAME=Mallory\n1.FOR=x\n" + entry(2, "Durand", alice, "STRAY") + "1.PUB_KEY_CERT=MALLORY\n" +
              entry(2, "Durand", alice, "ALICE"),
          true },
        { "a spilt entry ahead would swallow the genuine ones after it",
          "1.SURNAME=Mallory\n1.FOR=x\n9.FOR=y\n" + entry(2, "Durand", alice, "ALICE") + entry(3, "Roe", bob, "BOB"),
          true },
        { "an entry whose lines are apart", "1.SURNAME=Doe\n2.SURNAME=Roe\n1.BANNER=" + alice + "\n", true },
        { "a number lower than the entry's after a second entry",
          "1.SURNAME=Doe\n3.SURNAME=Ahead\n2.SURNAME=Roe\n4.SURNAME=Poe\n", true },
        { "a number beyond 32 bits after good entries", entry(1, "Durand", alice, "ALICE") + "4294967297.SURNAME=Big\n",
          false },
        { "a number far beyond", "99999999999999999999999.SURNAME=Big\n", false },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // Clearing the log makes directoryRequests count this case's fetches only.
        server.clearRequests();
        serveDirectory(testCase.text);
        DirectoryService service(comms);
        // Neither look-up keeps anything from the text, so the second fetches again and two
        // requests are logged.
        EXPECT_TRUE(service.findPersons(u"", 20).empty());
        EXPECT_TRUE(service.findPersons(u"durand", 20).empty());
        EXPECT_EQ(2u, directoryRequests()) << "each look-up asks again";
        // fetchDirectory lets the reader's failure through, so the kind of failure is visible at
        // the service as well.
        if (testCase.spill)
            EXPECT_THROW(service.fetchDirectory(), kvservice::DirectorySpill);
        else
            EXPECT_THROW(service.fetchDirectory(), std::out_of_range);
        kvservice::DirectoryTextReader::Directory kept;
        // Read directly, the text also throws and leaves kept empty, so no entry before the fault
        // is taken.
        EXPECT_ANY_THROW(kvservice::DirectoryTextReader::read(testCase.text, kept));
        EXPECT_TRUE(kept.empty());

        // Once the portal answers with a text that reads whole, the next look-up takes it.
        serveDirectory(entry(1, "Durand", alice, "ALICE") + entry(2, "Roe", bob, "BOB"));
        // The same service fetches the new text at its next look-up and returns both persons, so
        // the failed reads left nothing cached.
        EXPECT_EQ(2u, service.findPersons(u"", 20).size());
    }
}

TEST_F(DirectoryServiceTest, UnreachablePortalGivesNobody)
{
    comms.reset(); // one comms manager at a time
    // The address uses CommsScriptedServer::closedPort(), and the test expects it to be
    // unreachable: look-ups give nobody, while fetchDirectory lets keCommunicationError through.
    auto unreachable = std::make_shared<kvcomm::CommsManager>(
        "kavro002", "http://127.0.0.1:" + std::to_string(CommsScriptedServer::closedPort()) + "/portal");
    DirectoryService service(unreachable);
    EXPECT_TRUE(service.findPersons(u"", 20).empty());
    EXPECT_TRUE(service.findPersons(u"x", 20).empty());
    EXPECT_THROW(service.fetchDirectory(), kvdoc::keCommunicationError);
}

TEST_F(DirectoryServiceTest, CertificateRequestDecodesThePemReply)
{
    // An explicit length keeps the embedded zero byte that a C-string constructor would stop at.
    const std::string der("\x30\x82\x01\x0a\x00\xff\x10", 7);
    std::string reply = "garbage before\n-----BEGIN CERTIFICATE-----\n" + kvutils::base64Encode(der);
    // A CR LF inserted four characters before the end of the base64 text, together with the text
    // before the begin line, means decoding must skip line breaks and ignore whatever comes before
    // the marker.
    reply.insert(reply.size() - 4, "\r\n");
    reply += "\n-----END CERTIFICATE-----\n";
    struct Case
    {
        const char* name;
        std::string reply;
        std::string expected;
    };
    // Without both markers in order, or with nothing between them, the result is an empty string.
    const Case cases[] = {
        { "PEM certificate", reply, der },
        { "no begin line", "-----END CERTIFICATE-----", "" },
        { "no end line", "-----BEGIN CERTIFICATE-----\nMIIB\n", "" },
        { "end before begin", "-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\nMIIB\n", "" },
        { "empty certificate", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----", "" },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        server.clearRequests();
        const std::string answer = testCase.reply;
        server.setHandler([answer](const CommsRecordedRequest&) { return CommsScriptedReply::make(200, answer); });
        DirectoryService service(comms);
        // The CSR goes as the body of a PUT to /portal/CA/CSR/<text>/<number>, as the recorded
        // request shows.
        EXPECT_EQ(testCase.expected, service.requestCertificate("CSR BYTES", 7, "group:1"));
        const auto log = server.requests();
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ("PUT", log[0].method);
        EXPECT_EQ("/portal/CA/CSR/group:1/7", log[0].target) << "the colon goes as it stands";
        EXPECT_EQ("CSR BYTES", log[0].body);
    }

    // A failed request or a text that cannot be a path segment gives nothing, and the latter sends nothing.
    server.clearRequests();
    // A 400 reply is still one request sent, but it gives an empty result.
    server.setHandler([](const CommsRecordedRequest&) { return CommsScriptedReply::make(400, "bad request"); });
    DirectoryService service(comms);
    EXPECT_EQ("", service.requestCertificate("CSR", 1, "group"));
    EXPECT_EQ(1u, server.requests().size());
    // Texts holding "..", '/', '?', a space, or nothing at all are refused before any request is
    // sent, so the log stays at one.
    for (const char* text : { "..", "../../account", "a/b", "a?b", "", "a b" })
    {
        EXPECT_EQ("", service.requestCertificate("CSR", 1, text)) << text;
    }
    EXPECT_EQ(1u, server.requests().size());
}

TEST_F(DirectoryServiceTest, ReservedOperationIsNotImplemented)
{
    DirectoryService service(comms);
    // The call must throw std::logic_error with exactly this message; returning normally fails the
    // test.
    try
    {
        service.reservedOperation();
        FAIL() << "returned";
    }
    catch (const std::logic_error& failure)
    {
        EXPECT_STREQ("The method or operation is not implemented.", failure.what());
    }
}

} // namespace
