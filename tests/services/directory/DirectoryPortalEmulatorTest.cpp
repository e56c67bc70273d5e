// The directory service against the portal emulator's directory and CSR routes.
#if __has_include("tools/portal/PortalEmulator.h")

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/directory/DirectoryRecordReader.h"
#include "services/directory/DirectoryService.h"
#include "services/directory/PublishedCertificates.h"
#include "services/explorer/ExplorerSupportService.h"
#include "tools/portal/DirectoryText.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"

#include "support/StorePortal.h"

#include "tests/support/StartedEmulator.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using kvportal::FaultAction;
using kvportal::FaultRule;
using kvportal::PortalEmulator;
using kvportal::Route;
using kvservice::DirectoryService;

namespace
{
class DirectoryPortalEmulatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        portal = tarniltest::startedEmulator(kvportal::World::generate(kvportal::smallWorld()),
                                             storetests::strictPortalOptions());
    }

    static void TearDownTestSuite()
    {
        portal->stop();
        portal.reset();
    }

    void SetUp() override
    {
        portal->clearFaults();
        portal->clearRequests();
    }

    // The rule sets no count or phase, so it keeps FaultRule's defaults; the tests below expect
    // such a rule to answer only the next directory request, since a later read in the same test
    // gets the world's genuine directory.
    static void faultDirectory(const FaultAction& action)
    {
        FaultRule rule;
        rule.route = Route::Directory;
        rule.action = action;
        portal->addFault(rule);
    }

    // Only directory-route records count, so the certificate request's PUT and any other route are
    // left out; the log is emptied in SetUp, so the count covers the current test alone.
    std::size_t directoryRequests() const
    {
        std::size_t count = 0;
        for (const auto& record : portal->requests())
            count += record.route == Route::Directory ? 1 : 0;
        return count;
    }

    // Static because the whole suite shares one emulator; comms is made anew for each test but
    // always addresses that emulator, which already runs when the fixture is constructed, after
    // SetUpTestSuite.
    static std::unique_ptr<PortalEmulator> portal;
    std::shared_ptr<kvcomm::CommsManager> comms = std::make_shared<kvcomm::CommsManager>("kavro002", portal->baseUrl());
};

std::unique_ptr<PortalEmulator> DirectoryPortalEmulatorTest::portal;

// Builds the display name the services are expected to give: civility, first name and surname
// joined by single spaces, with empty parts left out and "anonymous" for an empty surname; for
// example, civility "Dr", first name "Ann" and no surname give "Dr Ann anonymous".
std::u16string expectedDisplayName(const kvportal::WorldPerson& person)
{
    std::string name;
    if (!person.civility.empty())
        name += person.civility + " ";
    if (!person.firstName.empty())
        name += person.firstName + " ";
    name += person.surname.empty() ? "anonymous" : person.surname;
    return kvutils::fromUtf8(name);
}

// One deleter type for four OpenSSL handle types, chosen by overload, so each unique_ptr below
// frees its handle with the matching free function.
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509_REQ* request) const { X509_REQ_free(request); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};

/** A PEM certificate request for a new RSA-1024 key, and the key. */
std::string makeCertificateRequest(std::unique_ptr<EVP_PKEY, KeyFree>& key)
{
    // The key goes back through the caller's pointer so the test can compare it with the public
    // key of the certificate the portal issues.
    key.reset(EVP_RSA_gen(1024));
    std::unique_ptr<X509_REQ, KeyFree> request(X509_REQ_new());
    X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    // Length -1 makes OpenSSL measure the string, and location -1 with set 0 appends the name as a
    // new entry of the subject.
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Holder"), -1,
                               -1, 0);
    X509_REQ_set_pubkey(request.get(), key.get());
    // The request is signed with its own new key, which is what binds the request to that public
    // key.
    X509_REQ_sign(request.get(), key.get(), EVP_sha256());
    std::unique_ptr<BIO, KeyFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509_REQ(bio.get(), request.get());
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated and belongs to the BIO, so it is copied with its
    // explicit length before the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, std::size_t(length));
}

TEST_F(DirectoryPortalEmulatorTest, EveryWorldPersonIsFoundByBannerWithItsRecord)
{
    DirectoryService service(comms);
    const auto& persons = portal->world().persons;
    // Empty search text is expected to match every person of the world.
    EXPECT_EQ(persons.size(), service.findPersons(u"", 20).size());
    for (const auto& worldPerson : persons)
    {
        SCOPED_TRACE(worldPerson.id);
        // A banner's text must pick out exactly one person; the fields checked below then have to
        // match what that person's directory entry holds.
        const auto found = service.findPersons(kvutils::fromUtf8(worldPerson.bannerText()), 20);
        ASSERT_EQ(1u, found.size());
        const auto& person = *found[0];
        EXPECT_EQ(expectedDisplayName(worldPerson), person.getDisplayName());
        kvutils::Banner banner;
        // The banner is parsed from its raw bytes, giving the PX, CC and user id the person's
        // record must carry.
        banner.assign(worldPerson.bannerBytes);
        ASSERT_NE(nullptr, person.getCommunity());
        EXPECT_EQ(banner.getPX(), person.getCommunity()->getPX());
        EXPECT_EQ(banner.getCC(), person.getCommunity()->getCC());
        EXPECT_EQ(banner.getUserId(), person.getUserId());
        EXPECT_EQ(kvutils::base64Encode(worldPerson.certificateDer), person.getCertificate());

        // A surname may be shared, so only a non-empty result is required here.
        const auto byName = service.findPersons(kvutils::fromUtf8(worldPerson.surname), 20);
        EXPECT_FALSE(byName.empty());
    }
    // Every look-up above, whether by empty text, banner or surname, is served from a single
    // directory read.
    EXPECT_EQ(1u, directoryRequests());
}

// The certificates the directory publishes, by banner: read once for the session. A doubt (a banner it lacks, a
// key other than the one met) makes it read again, at most once per round and no sooner than a minute after the
// last request, read or failed; until then a read less than a minute old is the answer, an older one a doubt
// that waits. What was read is kept while the portal cannot answer; the holder's own request does not wait.
TEST_F(DirectoryPortalEmulatorTest, PublishedCertificatesAreAskedAgainOnlyForADoubtAndAtMostOnceAMinute)
{
    using kvservice::PublishedCertificates;
    // The clock is moved by hand, so a minute passes without waiting.
    auto now = std::chrono::steady_clock::now();
    PublishedCertificates published(comms, [&now] { return now; });
    // One second past askAgainAfter, so each step is strictly beyond the limit whichever way find
    // compares at the boundary.
    const auto minutePasses = [&now] { now += PublishedCertificates::askAgainAfter + std::chrono::seconds(1); };
    // Settled says whether what was read answers the question: whenFound accepts any entry that
    // exists, while inDoubt accepts none and so stands for a key other than the one met.
    const PublishedCertificates::Settled whenFound = [](const auto& entry) { return entry.has_value(); };
    const PublishedCertificates::Settled inDoubt = [](const auto&) { return false; };
    const std::string& alice = portal->world().persons.front().bannerBytes;
    // Sixteen equal bytes, which the test expects the world's directory not to hold: it expects an
    // entry only for alice.
    const std::string stranger(16, '\x7E');

    faultDirectory(FaultAction::status(503, "closed"));
    PublishedCertificates::Round failing;
    // The first read fails and throws.
    EXPECT_ANY_THROW(published.find(alice, failing, whenFound));
    PublishedCertificates::Round soonAfter;
    // The next round, inside the minute, makes no request and throws again, since nothing was ever
    // read.
    EXPECT_ANY_THROW(published.find(alice, soonAfter, whenFound));
    EXPECT_EQ(1u, directoryRequests()) << "a failed read is not repeated within the minute";
    EXPECT_FALSE(published.mayAskNow());
    portal->clearFaults();

    minutePasses();
    EXPECT_TRUE(published.mayAskNow());
    for (const auto& worldPerson : portal->world().persons)
    {
        SCOPED_TRACE(worldPerson.id);
        PublishedCertificates::Round round;
        const auto found = published.find(worldPerson.bannerBytes, round, whenFound);
        ASSERT_TRUE(found.entry.has_value());
        EXPECT_EQ(expectedDisplayName(worldPerson), found.entry->displayName);
        EXPECT_EQ(worldPerson.certificateDer, found.entry->certificateDer);
    }
    // Two requests: the failed one and the successful one; every person's round after it is
    // answered from that one read.
    EXPECT_EQ(2u, directoryRequests()) << "kept for the session";

    struct Step
    {
        const char* what;
        bool minutePassed;
        const std::string& banner;
        const PublishedCertificates::Settled& settled;
        /** Requests made by the step, and whether its answer is the portal's now. */
        std::size_t requests;
        bool fresh;
    };
    // Row by row: a doubt right after the read is answered by that read, which is less than a
    // minute old, so it is fresh; after a minute the doubt reads again; the third row falls within
    // the minute of that new read; the fourth reads again; the last is settled, so it makes no
    // request, and its read is now over a minute old, so it is not fresh.
    const Step steps[] = {
        { "a missing banner within the minute of the read", false, stranger, whenFound, 0, true },
        { "a missing banner a minute later", true, stranger, whenFound, 1, true },
        { "a key in doubt within the minute", false, alice, inDoubt, 0, true },
        { "a key in doubt a minute later", true, alice, inDoubt, 1, true },
        { "a settled question a minute later", true, alice, whenFound, 0, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.minutePassed)
            minutePasses();
        const auto before = directoryRequests();
        PublishedCertificates::Round round;
        const auto first = published.find(step.banner, round, step.settled);
        // A second find in the same round must never add a request.
        const auto second = published.find(step.banner, round, step.settled);
        EXPECT_EQ(before + step.requests, directoryRequests()) << "at most one read in a round";
        EXPECT_EQ(step.fresh, first.fresh);
        // The step holds the banner by reference, so comparing addresses is true only for the rows
        // built from alice, the only banner with an entry.
        EXPECT_EQ(first.entry.has_value(), &step.banner == &alice);
        EXPECT_EQ(second.entry.has_value(), first.entry.has_value());
    }
    // Three successful reads: the one after the failure, then the two steps that passed a minute
    // with a doubt; the failed first request is not counted.
    EXPECT_EQ(3u, published.readCount());

    faultDirectory(FaultAction::status(503, "closed"));
    minutePasses();
    PublishedCertificates::Round down;
    EXPECT_TRUE(published.find(alice, down, whenFound).entry.has_value())
        << "what was read is kept while the portal cannot answer";
    const auto before = directoryRequests();
    // The stranger is a doubt more than a minute after the last read, so the round asks; the
    // portal fails and find throws.
    EXPECT_ANY_THROW(published.find(stranger, down, whenFound));
    // Same round: it throws again without asking.
    EXPECT_ANY_THROW(published.find(stranger, down, whenFound));
    EXPECT_EQ(before + 1, directoryRequests()) << "an unreachable portal is asked once in a round";
    PublishedCertificates::Round later;
    // A new round right after the failed request does not ask; it returns the kept older read,
    // which lacks the stranger, without throwing.
    const auto waiting = published.find(stranger, later, whenFound);
    EXPECT_FALSE(waiting.fresh) << "an older read leaves the doubt waiting for the minute";
    EXPECT_EQ(before + 1, directoryRequests());

    portal->clearFaults();
    PublishedCertificates::Round asked;
    // holderAsked lets the round read at once, even though the last request failed less than a
    // minute ago.
    asked.holderAsked = true;
    EXPECT_TRUE(published.find(stranger, asked, whenFound).fresh);
    EXPECT_EQ(before + 2, directoryRequests()) << "the holder's request does not wait out the minute";
    EXPECT_EQ(4u, published.readCount());
}

// A banner the directory lists twice with another name or another key is published for nobody: the portal
// does not say which entry is the person's. The same entry listed twice is still that person's.
TEST_F(DirectoryPortalEmulatorTest, ABannerListedTwiceWithAnotherNameOrKeyIsNotPublished)
{
    const auto& persons = portal->world().persons;
    ASSERT_GE(persons.size(), 4u);
    // Appended entries are numbered from persons.size() + 1; with five persons, the first one
    // added gets the prefix "6.".
    std::size_t number = persons.size();
    // One more entry, numbered after the portal's own, naming the person as given.
    const auto entry = [&number](const kvportal::WorldPerson& named, const kvportal::WorldPerson& bannerOf,
                                 const std::string& certificateDer)
    {
        const std::string prefix = std::to_string(++number) + ".";
        std::string text;
        for (const auto& [key, value] : { std::pair<std::string, std::string>("CIVILITY", named.civility),
                                          { "FIRST_NAME", named.firstName },
                                          { "SURNAME", named.surname },
                                          { "BANNER", bannerOf.bannerText() },
                                          { "PUB_KEY_CERT", kvutils::base64Encode(certificateDer) } })
            if (!value.empty())
                text += prefix + key + "=" + value + "\n";
        return text;
    };
    const auto& alice = persons[0];
    const auto& bob = persons[1];
    const auto& carol = persons[2];
    // Alice listed again with Bob's key: another key for her banner.
    std::string appended = entry(alice, alice, bob.certificateDer);
    // Carol's name on Bob's banner: another name for his banner.
    appended += entry(carol, bob, bob.certificateDer);
    // Carol's own entry repeated as it stands, which must still count as hers; persons[3] is left
    // untouched as a control.
    appended += entry(carol, carol, carol.certificateDer);
    faultDirectory(FaultAction::transformReply("append:" + appended));

    kvservice::PublishedCertificates published(comms);
    const struct
    {
        const kvportal::WorldPerson& person;
        bool listedTwice;
    } cases[] = { { alice, true }, { bob, true }, { carol, false }, { persons[3], false } };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.person.id);
        kvservice::PublishedCertificates::Round round;
        const auto found =
            published.find(testCase.person.bannerBytes, round, [](const auto& kept) { return kept.has_value(); }).entry;
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(testCase.listedTwice, found->listedTwice);
        // A banner listed twice still has an entry, flagged listedTwice, but with an empty
        // certificate and name, so nobody is published under it.
        EXPECT_EQ(testCase.listedTwice ? std::string() : testCase.person.certificateDer, found->certificateDer);
        EXPECT_EQ(testCase.listedTwice ? std::u16string() : expectedDisplayName(testCase.person), found->displayName);
    }
    // All four look-ups come from the one read of the appended reply.
    EXPECT_EQ(1u, directoryRequests());
}

// A portal that numbers its first entry 0 gives it whole, as the first.
TEST_F(DirectoryPortalEmulatorTest, AFirstEntryNumberedZeroIsReadAsTheFirst)
{
    faultDirectory(FaultAction::transformReply("directory-number-zero"));
    DirectoryService service(comms);
    const auto& persons = portal->world().persons;
    // All persons still come back, so the entry numbered zero is neither dropped nor merged into
    // another.
    EXPECT_EQ(persons.size(), service.findPersons(u"", 20).size());
    const auto first = service.findPersons(kvutils::fromUtf8(persons.front().bannerText()), 20);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(expectedDisplayName(persons.front()), first[0]->getDisplayName());
    EXPECT_EQ(kvutils::base64Encode(persons.front().certificateDer), first[0]->getCertificate());
}

/** The world's directory with each entry's lines in the order order gives them, the comment first. */
std::string reordered(const std::string& text, const std::function<void(std::vector<std::string>&)>& order)
{
    std::string result;
    std::vector<std::string> entry;
    std::string entryPrefix;
    const auto flush = [&]
    {
        order(entry);
        for (const auto& line : entry)
            result += line + "\n";
        entry.clear();
    };
    std::size_t start = 0;
    while (start < text.size())
    {
        // On the last line, find gives npos; min turns it into the text's size, and start then
        // moves past the end, ending the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank and '#' lines are copied straight away, ahead of any entry still being gathered.
        if (line.empty() || line[0] == '#')
        {
            result += line + "\n";
            continue;
        }
        // The prefix runs up to and including the first dot; "3.SURNAME=X" gives "3.", and a line
        // with no dot gives "" because npos + 1 wraps to 0.
        const std::string prefix = line.substr(0, line.find('.') + 1);
        if (prefix != entryPrefix)
            flush();
        entryPrefix = prefix;
        entry.push_back(line);
    }
    // Writes out the last entry, which no later prefix closes.
    flush();
    return result;
}

// Another portal writes an entry's keys in another order than the emulator ("SURNAME" before "FIRST_NAME",
// the certificate first): each of the three readers reads every person whole.
TEST_F(DirectoryPortalEmulatorTest, KeysInAnyOrderAreReadWholeByEveryReader)
{
    const auto& persons = portal->world().persons;
    const std::string written = kvportal::directoryText(portal->world());
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::string>&)> order;
    } orders[] = {
        { "reversed", [](std::vector<std::string>& lines) { std::reverse(lines.begin(), lines.end()); } },
        { "by key", [](std::vector<std::string>& lines) { std::sort(lines.begin(), lines.end()); } },
        { "surname first",
          [](std::vector<std::string>& lines)
          {
              std::stable_partition(lines.begin(), lines.end(),
                                    [](const std::string& line)
                                    { return line.find(".SURNAME=") != std::string::npos; });
          } },
    };
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        const std::string text = reordered(written, order.order);
        // The text must change while keeping its length, so lines are only moved; this holds when
        // the written text ends in a newline, as each line is given one back.
        ASSERT_NE(text, written);
        ASSERT_EQ(text.size(), written.size());

        // Three rules with the same text, one for each of the three reads below, so whichever
        // reader makes a read gets the reordered directory.
        faultDirectory(FaultAction::status(200, text));
        DirectoryService service(comms);
        EXPECT_EQ(persons.size(), service.findPersons(u"", 20).size());

        faultDirectory(FaultAction::status(200, text));
        kvservice::PublishedCertificates published(comms);

        faultDirectory(FaultAction::status(200, text));
        kvservice::ExplorerSupportService explorer(nullptr, comms);
        const auto entries = explorer.getDirectory();
        ASSERT_EQ(persons.size(), entries.size());

        // entries[index] is checked against persons[index], which relies on getDirectory keeping
        // the directory's order.
        for (std::size_t index = 0; index < persons.size(); ++index)
        {
            const auto& worldPerson = persons[index];
            SCOPED_TRACE(worldPerson.id);
            const auto found = service.findPersons(kvutils::fromUtf8(worldPerson.bannerText()), 20);
            ASSERT_EQ(1u, found.size());
            EXPECT_EQ(expectedDisplayName(worldPerson), found[0]->getDisplayName());
            EXPECT_EQ(kvutils::base64Encode(worldPerson.certificateDer), found[0]->getCertificate());

            kvservice::PublishedCertificates::Round round;
            const auto publishedEntry =
                published.find(worldPerson.bannerBytes, round, [](const auto& kept) { return kept.has_value(); });
            ASSERT_TRUE(publishedEntry.entry.has_value());
            EXPECT_FALSE(publishedEntry.entry->listedTwice);
            EXPECT_EQ(expectedDisplayName(worldPerson), publishedEntry.entry->displayName);
            EXPECT_EQ(worldPerson.certificateDer, publishedEntry.entry->certificateDer);

            EXPECT_EQ(kvutils::fromUtf8(worldPerson.surname), entries[index]->getSurname());
            EXPECT_EQ(kvutils::fromUtf8(worldPerson.firstName), entries[index]->getFirstName());
            EXPECT_EQ(kvutils::fromUtf8(worldPerson.bannerText()), entries[index]->getBanner());
            EXPECT_EQ(worldPerson.certificateDer, entries[index]->getCertificate());
        }
    }
}

// A member's own value holds line breaks (a portal that lets them through): it repeats an earlier entry's
// number and adds an entry that gives Alice's banner another key. The read is unusable as a whole: none of
// the three readers takes anyone from it, and each asks again as after a failed fetch.
TEST_F(DirectoryPortalEmulatorTest, ASpillGivesNobodyToAnyReaderAndIsAskedAgain)
{
    const auto& persons = portal->world().persons;
    ASSERT_GE(persons.size(), 3u);
    const auto& alice = persons[0];
    const std::string added = std::to_string(persons.size() + 1) + ".";
    // The spill repeats entry 1's number and adds a new entry, numbered persons.size() + 1 (for
    // example "4." with three persons), that gives Alice's banner persons[2]'s key.
    const std::string spill = "\n1.FOR=spilt\n" + added + "SURNAME=Durand\n" + added + "BANNER=" + alice.bannerText() +
                              "\n" + added + "PUB_KEY_CERT=" + kvutils::base64Encode(persons[2].certificateDer);
    std::string text = kvportal::directoryText(portal->world());
    // The spill goes in at the end of entry 2's SURNAME line, as if that value held line breaks.
    const std::size_t memberLine = text.find("\n2.SURNAME=");
    ASSERT_NE(memberLine, std::string::npos);
    text.insert(text.find('\n', memberLine + 1), spill);

    auto now = std::chrono::steady_clock::now();
    kvservice::PublishedCertificates published(comms, [&now] { return now; });
    const kvservice::PublishedCertificates::Settled whenFound = [](const auto& entry) { return entry.has_value(); };
    faultDirectory(FaultAction::status(200, text));
    kvservice::PublishedCertificates::Round round;
    // A new round reads the spilled text and throws DirectorySpill.
    EXPECT_THROW(published.find(alice.bannerBytes, round, whenFound), kvservice::DirectorySpill);
    EXPECT_THROW(published.find(alice.bannerBytes, round, whenFound), kvservice::DirectorySpill)
        << "the round says why it does not read again";
    kvservice::PublishedCertificates::Round soonAfter;
    // A new round within the minute does not ask again, yet still throws DirectorySpill.
    EXPECT_THROW(published.find(alice.bannerBytes, soonAfter, whenFound), kvservice::DirectorySpill);
    EXPECT_EQ(1u, directoryRequests());
    // A spilled read does not count as a read.
    EXPECT_EQ(0u, published.readCount());
    // A minute later the portal is asked again, and its genuine directory is read.
    now += kvservice::PublishedCertificates::askAgainAfter + std::chrono::seconds(1);
    kvservice::PublishedCertificates::Round later;
    const auto found = published.find(alice.bannerBytes, later, whenFound);
    ASSERT_TRUE(found.entry.has_value());
    EXPECT_FALSE(found.entry->listedTwice);
    EXPECT_EQ(alice.certificateDer, found.entry->certificateDer);
    EXPECT_EQ(2u, directoryRequests());

    faultDirectory(FaultAction::status(200, text));
    DirectoryService service(comms);
    // DirectoryService gives no one instead of throwing, then reads again at its next look-up.
    EXPECT_TRUE(service.findPersons(u"", 20).empty());
    const auto aliceFound = service.findPersons(kvutils::fromUtf8(alice.bannerText()), 20);
    ASSERT_EQ(1u, aliceFound.size()) << "the next look-up asks again";
    EXPECT_EQ(kvutils::base64Encode(alice.certificateDer), aliceFound[0]->getCertificate());
    // Four requests: the spill and the genuine read for PublishedCertificates, then the same pair
    // for DirectoryService.
    EXPECT_EQ(4u, directoryRequests());
    EXPECT_EQ(persons.size(), service.findPersons(u"", 20).size());

    faultDirectory(FaultAction::status(200, text));
    kvservice::ExplorerSupportService explorer(nullptr, comms);
    EXPECT_TRUE(explorer.getDirectory().empty());
    EXPECT_EQ(persons.size(), explorer.getDirectory().size());
    // Two more requests: the explorer takes nobody from the spill, then reads again.
    EXPECT_EQ(6u, directoryRequests());
}

TEST_F(DirectoryPortalEmulatorTest, AFailedReadIsAskedAgainAtTheNextLookUp)
{
    faultDirectory(FaultAction::status(503, "maintenance"));
    DirectoryService service(comms);
    EXPECT_TRUE(service.findPersons(u"", 20).empty());
    // The failed read left nothing, so this look-up asks again; the next one is answered from what
    // this one read, which makes two requests in all.
    EXPECT_EQ(portal->world().persons.size(), service.findPersons(u"", 20).size());
    service.findPersons(u"a", 20);
    EXPECT_EQ(2u, directoryRequests());
}

TEST_F(DirectoryPortalEmulatorTest, AReplyThatIsNotTheDirectoryGivesNoOneAndIsAskedAgain)
{
    const struct
    {
        const char* name;
        FaultAction action;
    } faults[] = {
        { "server error", FaultAction::status(500, "internal error") },
        { "empty body", FaultAction::empty() },
        { "cut short", FaultAction::truncate(40) },
        { "closed before the body", FaultAction::reset() },
        { "random bytes", FaultAction::garbage(4096) },
        { "an error page with 200", FaultAction::status(200, "<html><body>Service unavailable</body></html>") },
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE(fault.name);
        portal->clearFaults();
        // The log is cleared in each case, so every case must show exactly one failed read and one
        // good one.
        portal->clearRequests();
        faultDirectory(fault.action);
        DirectoryService service(comms);
        EXPECT_TRUE(service.findPersons(u"", 20).empty());
        // Faults are cleared before the second look-up, so it reads the genuine directory.
        portal->clearFaults();
        EXPECT_EQ(portal->world().persons.size(), service.findPersons(u"", 20).size());
        EXPECT_EQ(2u, directoryRequests());
    }
}

TEST_F(DirectoryPortalEmulatorTest, CertificateRequestGetsACertificateForItsKey)
{
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    const std::string request = makeCertificateRequest(key);
    DirectoryService service(comms);
    // The 3 and "kavro" come back below as the last two segments of the PUT's target.
    const std::string der = service.requestCertificate(request, 3, "kavro");
    ASSERT_FALSE(der.empty());
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, KeyFree> certificate(d2i_X509(nullptr, &cursor, long(der.size())));
    ASSERT_NE(nullptr, certificate);
    // EVP_PKEY_eq returns 1 only when the certificate carries the request's own public key.
    EXPECT_EQ(1, EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), key.get()));

    const auto log = portal->requests();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("PUT", log[0].method);
    EXPECT_EQ("/portal/CA/CSR/kavro/3", log[0].target);

    // An unreadable request is refused by the portal: nothing comes back.
    EXPECT_EQ("", service.requestCertificate("not a request", 3, "kavro"));
}

#endif

} // namespace
