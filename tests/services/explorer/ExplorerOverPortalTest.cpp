/*
 * Tests for the explorer service against an emulated portal: transmitting a sealed document,
 * checking the portal's reply, and reading the directory. The StorePortal fixture supplies the
 * authentication, the communications and an emulator that logs every request and applies fault
 * rules to replies. Transmission tests compare the sent request and the merged document item by
 * item, using the serialized bytes of single items. Fault tests add one rule per case before each
 * call and expect each case's fault to be gone by the next call, so a final clean call must
 * succeed.
 */
#include "services/explorer/ExplorerSupportService.h"

#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "support/DocumentBytes.h"
#include "support/StorePortal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using kvportal::Route;

::testing::AssertionResult throwsWith(const std::function<void()>& operation, const std::string& className, int code,
                                      const std::string& fragment)
{
    // Passes only if a keException of the given class name and code is thrown and its text
    // contains the fragment; any other exception type propagates unchanged.
    try
    {
        operation();
    }
    catch (const kvdoc::keException& failure)
    {
        if (failure.getClassName() != className || failure.getCode() != code)
            return ::testing::AssertionFailure() << failure.what();
        if (std::string(failure.what()).find(fragment) == std::string::npos)
            return ::testing::AssertionFailure() << "message without '" << fragment << "': " << failure.what();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no keException";
}

using storetests::parsed;
using storetests::serialized;

// Serializes a single child with the process schema, so the same item in two documents can be
// compared as bytes.
std::string itemBytes(const kvdoc::CompositeItem& document, const char* tag)
{
    return kvdoc::serializeItem(document.findChild(tag), kvdoc::processDocumentSchema());
}

// Returns the number of local journal records, or 0 when the journal has none.
int journalRecords(kvdoc::Tarnil& document)
{
    kvdoc::PositionPair found;
    return document.selectAll(found, "/Local%Journal/Log/Record%\\d+");
}

class ExplorerOverPortal : public ::testing::Test
{
protected:
    kvservice::ExplorerSupportService explorer()
    {
        return kvservice::ExplorerSupportService(portal.authentication(), portal.comms());
    }

    /** The transmission path as it is sent and quoted in messages: the banner text with its colons. */
    std::string sentPath(const std::string& document)
    {
        // The uid segment is alice's banner text as it stands, and the psid segment is the
        // document's PreSubmissionUID.
        return "/account/uid/" + storetests::worldPerson("alice").bannerText() + "/tarnil/psid/" +
               preSubmissionIdOf(document);
    }

    static std::string preSubmissionIdOf(const std::string& document)
    {
        const auto tree = parsed(document);
        // Throws when the document has no service order.
        return kvutils::toUtf8(tree->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder").getText("PreSubmissionUID"));
    }

    storetests::StorePortal portal;
};

TEST_F(ExplorerOverPortal, TransmitsWithoutLocalPartsAndMergesTheRegistration)
{
    const std::string sealed = portal.sealedDocument({ { "bob", 4 } });
    // Requests logged while sealing are cleared, so only the transmission is counted below.
    portal.emulator().clearRequests();
    const std::string registeredText = explorer().transmitDocument(sealed);

    const auto transmissions = portal.requestsOf(Route::Transmit);
    ASSERT_EQ(transmissions.size(), 1u);
    const auto& request = transmissions[0];
    EXPECT_EQ(request.method, "PUT");
    const std::string path = sentPath(sealed);
    EXPECT_EQ(request.path, "/portal" + path);
    EXPECT_EQ(request.status, 200);
    // Both path and target equal the unescaped path, so no percent-encoding of the banner's colons
    // is expected.
    EXPECT_EQ(request.target, "/portal" + path) << "the banner's colons go as they stand";

    auto expectedBody = parsed(sealed);
    // The expected body is the sealed document without any item whose tag starts with Local%.
    expectedBody->removeAll("Local%.*");
    EXPECT_EQ(request.body, serialized(*expectedBody));
    EXPECT_EQ(request.body.find("Local%"), std::string::npos);

    auto registered = parsed(registeredText);
    auto original = parsed(sealed);
    // The local items are not sent but survive into the result, and the token and seal come back
    // byte for byte.
    for (const char* local : { "Local%Journal", "Local%Note", "Local%Token" })
        EXPECT_TRUE(registered->contains(local)) << local;
    EXPECT_EQ(itemBytes(*registered, "Local%Token"), itemBytes(*original, "Local%Token"));
    EXPECT_EQ(itemBytes(*registered, "Snd%SenderSeal"), itemBytes(*original, "Snd%SenderSeal"));
    ASSERT_TRUE(registered->contains("Doc%Journal"));
    ASSERT_TRUE(registered->contains("Doc%RegisteredDeliveryNotice"));
    const auto& notice = registered->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
    EXPECT_EQ(notice.getText("CopyNumber"), u"00000");
    const std::string submissionUid = kvutils::toUtf8(notice.getText("SubmissionUID"));
    // The merged Doc%Journal must equal the journal that the emulator holds for the submission
    // named in the notice.
    EXPECT_EQ(itemBytes(*registered, "Doc%Journal"), portal.emulator().journalOf(submissionUid));

    // Transmission adds exactly one local record.
    ASSERT_EQ(journalRecords(*registered), journalRecords(*original) + 1);
    kvdoc::PositionPair records;
    registered->selectAll(records, "/Local%Journal/Log/Record%\\d+");
    const kvdoc::CompositeItem* last = nullptr;
    // The loop keeps only the last match, which is the newest record.
    for (auto position = records.first; position != records.second; ++position)
        last = kvdoc::matchAsComposite(position);
    ASSERT_NE(last, nullptr);
    // The record quotes the same path as was sent, with the current user's name as context.
    EXPECT_EQ(last->getText("Action"), u"successfully transmitted to " + kvutils::fromUtf8(path));
    EXPECT_EQ(last->getText("Context"), portal.authentication()->getCurrentUser().getName());
}

TEST_F(ExplorerOverPortal, AReplacedJournalAndNoticeLeaveNoSecondCopy)
{
    const std::string sealed = portal.sealedDocument({ { "bob", 4 } });
    const std::string first = explorer().transmitDocument(sealed);
    // The portal answers a resent document with the same registration.
    const auto again = parsed(explorer().transmitDocument(sealed));
    EXPECT_EQ(again->count("Doc%Journal"), 1);
    EXPECT_EQ(again->count("Doc%RegisteredDeliveryNotice"), 1);
    EXPECT_EQ(itemBytes(*again, "Doc%RegisteredDeliveryNotice"),
              itemBytes(*parsed(first), "Doc%RegisteredDeliveryNotice"));
}

TEST_F(ExplorerOverPortal, RefusesDocumentsThatCannotBeTransmittedBeforeSending)
{
    portal.holdCardOf("alice");
    const std::string sealed = portal.sealedDocument({ { "bob", 4 } });
    auto unsealed = parsed(sealed);
    // One copy has no sender seal and the other has no service order; both are refused before any
    // request is made.
    unsealed->removeAll("Snd%SenderSeal");
    auto withoutOrder = parsed(sealed);
    withoutOrder->removeAll("Snd%ServiceOrder");
    portal.emulator().clearRequests();

    // Missing seal gives keInvalidOperation 11, and a missing service order gives 12.
    EXPECT_TRUE(throwsWith([&] { explorer().transmitDocument(serialized(*unsealed)); }, "keInvalidOperation", 11,
                           "the document cannot be transmitted before being sealed by a sender"));
    EXPECT_TRUE(throwsWith([&] { explorer().transmitDocument(withoutOrder->getValueBytes(nullptr)); },
                           "keInvalidOperation", 12,
                           "the document cannot be transmitted without a service order from the sender"));

    // A pre-submission id that is no plain path segment goes nowhere.
    const std::string strayId = portal.sealedDocument({ { "bob", 4 } }, "../../store/0/accept");
    portal.emulator().clearRequests();
    EXPECT_TRUE(throwsWith([&] { explorer().transmitDocument(strayId); }, "keCommunicationError", 506, "refused"));
    // No request was logged, so the refusal happens before sending.
    EXPECT_TRUE(portal.emulator().requests().empty());
}

TEST_F(ExplorerOverPortal, ABadReplyIsABadServerResponse)
{
    // The copy name of another registered document, used by the swap-copy fault below.
    const std::u16string otherCopy = portal.registerDocument({ { "carol", 4 } }).copyName(0);
    const std::string sealed = portal.sealedDocument({ { "bob", 4 } });
    const std::string path = sentPath(sealed);
    const struct
    {
        const char* label;
        kvportal::FaultAction action;
        int code;
        std::string message;
    } cases[] = {
        { "no notice", kvportal::FaultAction::transformReply("drop-item:Doc%RegisteredDeliveryNotice"), 508,
          "bad server response: '" + path + " - expected Doc%RegisteredDeliveryNotice from server'" },
        { "no journal", kvportal::FaultAction::transformReply("drop-item:Doc%Journal"), 508,
          "bad server response: '" + path + " - expected Doc%Journal from server'" },
        { "no items", kvportal::FaultAction::garbage(64), 508,
          "bad server response: '" + path + " - invalid response data: kvdoc::" },
        { "no reply byte", kvportal::FaultAction::empty(), 508, "no server response: '" + path + " - '" },
        { "refused", kvportal::FaultAction::status(400, "no seal"), 506,
          "invalid parameters: '" + path + " - HTTP_400 no seal'" },
        { "another document's notice", kvportal::FaultAction::transformReply("swap-copy:" + kvutils::toUtf8(otherCopy)),
          508, "bad server response: '" + path + " - the registered delivery notice is not this document's'" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::FaultRule rule;
        rule.route = Route::Transmit;
        rule.action = testCase.action;
        // The rule applies to the next transmission only, because the final call below succeeds
        // with no rule added.
        portal.emulator().addFault(rule);
        EXPECT_TRUE(throwsWith([&] { explorer().transmitDocument(sealed); }, "keCommunicationError", testCase.code,
                               testCase.message));
    }
    // With no fault left, the same document registers: the checks refuse only what is not its own.
    const auto registered = parsed(explorer().transmitDocument(sealed));
    EXPECT_TRUE(registered->contains("Doc%Journal"));
}

TEST_F(ExplorerOverPortal, AJournalWordedOtherwiseIsTaken)
{
    const std::string sealed = portal.sealedDocument({ { "bob", 4 } });
    const struct
    {
        const char* label;
        const char* transform;
    } cases[] = {
        { "a comma after the registration", "reword-events:registered as {submission}," },
        { "the registration alone", "reword-events:{submission}." },
        { "other words", "reword-events:submission {submission} accepted, registration received" },
        { "no document event", "drop-events:Document" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::FaultRule rule;
        rule.route = Route::Transmit;
        rule.action = kvportal::FaultAction::transformReply(testCase.transform);
        portal.emulator().addFault(rule);
        std::unique_ptr<kvdoc::Tarnil> registered;
        // Each reworded or trimmed journal must still be accepted and merged.
        ASSERT_NO_THROW(registered = parsed(explorer().transmitDocument(sealed)));
        ASSERT_TRUE(registered->contains("Doc%Journal"));
        ASSERT_TRUE(registered->contains("Doc%RegisteredDeliveryNotice"));
        kvdoc::PositionPair found;
        const int documentEvents = registered->selectAll(found, "/Doc%Journal/Event%\\d+%Document");
        // Document events are absent only in the drop-events case, so rewording never removes
        // them.
        EXPECT_EQ(documentEvents == 0, std::string(testCase.transform).rfind("drop-events", 0) == 0);
    }
}

TEST_F(ExplorerOverPortal, ReadsTheDirectoryInDirectoryOrder)
{
    const auto entries = explorer().getDirectory();
    const auto& persons = storetests::smallWorld().persons;
    // The directory holds exactly the world's persons, in the same order.
    ASSERT_EQ(entries.size(), persons.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        const kvportal::WorldPerson& person = persons[index];
        SCOPED_TRACE(person.id);
        EXPECT_EQ(entries[index]->getPersonType(), person.type);
        EXPECT_EQ(entries[index]->getSurname(), kvutils::fromUtf8(person.surname));
        EXPECT_EQ(entries[index]->getFirstName(), kvutils::fromUtf8(person.firstName));
        EXPECT_EQ(entries[index]->getBanner(), kvutils::fromUtf8(person.bannerText()));
        // The address is expected to equal the banner text.
        EXPECT_EQ(entries[index]->getAddress(), kvutils::fromUtf8(person.bannerText()));
        EXPECT_EQ(entries[index]->getCertificate(), person.certificateDer);
    }
    const auto& alice = *entries[0];
    EXPECT_EQ(alice.getCivility(), u"Mrs");
    EXPECT_EQ(alice.getFunction(), u"Sales manager");
    EXPECT_EQ(alice.getFunctionFor(), u"Durand Conseil");
    const auto directory = portal.requestsOf(Route::Directory);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].method, "GET");
    // Reading the directory makes one GET with a wildcard community segment.
    EXPECT_EQ(directory[0].path, "/portal/community/*/directory");
}

// A directory that cannot be read whole gives nobody, as an unreachable portal does; a value that is not UTF-8
// leaves its entry with what it has.
TEST_F(ExplorerOverPortal, ADirectoryThatCannotBeReadWholeGivesNobody)
{
    const std::size_t persons = storetests::smallWorld().persons.size();
    const struct
    {
        const char* label;
        kvportal::FaultAction action;
        std::size_t entries;
    } cases[] = {
        { "service not available", kvportal::FaultAction::status(503, "maintenance"), 0 },
        { "cut short", kvportal::FaultAction::truncate(40), 0 },
        { "first entry numbered 0", kvportal::FaultAction::transformReply("directory-number-zero"), persons },
        { "a value that is not UTF-8",
          kvportal::FaultAction::transformReply("append:" + std::to_string(persons + 1) + ".SURNAME=\xFF\n"),
          persons + 1 },
        { "a banner that is none",
          kvportal::FaultAction::transformReply("append:" + std::to_string(persons + 1) + ".BANNER=FEA0\n"), 0 },
        { "an earlier entry's number after the last entry began",
          kvportal::FaultAction::transformReply("append:1.FOR=spilt\n"), 0 },
        { "a number beyond 32 bits", kvportal::FaultAction::transformReply("append:2147483648.SURNAME=Big\n"), 0 },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::FaultRule rule;
        rule.route = Route::Directory;
        rule.action = testCase.action;
        portal.emulator().addFault(rule);
        EXPECT_EQ(explorer().getDirectory().size(), testCase.entries);
    }
    // With the emulator not listening the directory is empty; listening resumes so the fixture's
    // portal is usable again.
    portal.emulator().stopListening();
    EXPECT_TRUE(explorer().getDirectory().empty());
    portal.emulator().resumeListening();
}
} // namespace
