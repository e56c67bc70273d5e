#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"
#include "services/stores/StoreRequests.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/AcceptRefuseContainer.h"
#include "model/document/Tarnil.h"
#include "support/StorePortal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using kvportal::Route;

/** The portal failure that operation throws: its code and message. */
::testing::AssertionResult throwsCommunicationError(const std::function<void()>& operation, int code,
                                                    const std::string& fragment)
{
    try
    {
        operation();
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        if (failure.getCode() != code)
            return ::testing::AssertionFailure() << "code " << failure.getCode() << ": " << failure.what();
        if (std::string(failure.what()).find(fragment) == std::string::npos)
            return ::testing::AssertionFailure() << "message without '" << fragment << "': " << failure.what();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no keCommunicationError";
}

std::string upper(const std::u16string& name)
{
    std::string text = kvutils::toUtf8(name);
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

std::u16string lower(const std::u16string& name)
{
    std::u16string text = name;
    for (char16_t& character : text)
    {
        if (character >= u'A' && character <= u'Z')
            character = static_cast<char16_t>(character - u'A' + u'a');
    }
    return text;
}

class StoresOverPortal : public ::testing::Test
{
protected:
    std::shared_ptr<kvservice::IncomingDocumentStore> incomingStore()
    {
        return std::make_shared<kvservice::IncomingDocumentStore>(portal.authentication(), portal.comms());
    }

    std::shared_ptr<kvservice::AvailableDocumentStore> availableStore()
    {
        return std::make_shared<kvservice::AvailableDocumentStore>(portal.authentication(), portal.comms());
    }

    /** The accept or refuse container that the controller sends for a copy. */
    static std::string answer(const char* verb, const std::u16string& name)
    {
        const std::string listing = "____________\n[" + kvutils::toUtf8(name) + "] -----------\n_____________\n";
        kvdoc::AcceptRefuseContainer container(verb, listing);
        std::string bytes;
        container.serialize(bytes);
        return bytes;
    }

    /** Registers a document from alice to bob (informed) and carol (contractor); bob's card is then read. */
    storetests::RegisteredDocument registerForBob()
    {
        const auto registered = portal.registerDocument({ { "bob", 4 }, { "carol", 5 } });
        portal.holdCardOf("bob");
        return registered;
    }

    static std::string accountPath(const std::string& userId) { return "/portal/account/owner/" + userId; }

    void expectRequest(const kvportal::RequestRecord& record, const std::string& method, const std::string& path,
                       const std::string& body)
    {
        EXPECT_EQ(record.method, method);
        EXPECT_EQ(record.path, path);
        EXPECT_EQ(record.target, path) << "sent byte for byte as written, nothing percent-encoded";
        EXPECT_EQ(record.body, body);
    }

    storetests::StorePortal portal;
    const std::string placeholder = kvservice::StoreRequests::placeholderBody;
};

TEST_F(StoresOverPortal, ListsCountsAndFindsTheIncomingCopy)
{
    const auto registered = registerForBob();
    const std::u16string name = registered.copyName(1);
    const auto store = incomingStore();

    const auto entries = store->listDocuments();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getName(), name);
    EXPECT_GT(entries[0].getSize(), 0u);
    kvutils::GeoDateTime listed;
    entries[0].getDate(listed);
    EXPECT_GE(listed.year, 2024);

    EXPECT_EQ(store->getDocumentCount(), 1);
    EXPECT_TRUE(store->documentExists(lower(name))) << "names are asked for upper-cased";
    EXPECT_TRUE(store->documentExists(u"*.*")) << "the summary line answers for the whole store";
    EXPECT_FALSE(store->documentExists(u"0000000000000000.00009"));
    EXPECT_EQ(availableStore()->getDocumentCount(), 0);

    const std::string bob = accountPath(storetests::worldPerson("bob").userId);
    const auto log = portal.emulator().requests();
    ASSERT_EQ(log.size(), 6u);
    const struct
    {
        const char* method;
        std::string path;
        std::string body;
    } expected[] = {
        { "PUT", bob + "/store/0/list", placeholder },
        { "GET", bob + "/store/0/tarnil/*.*", "" },
        { "GET", bob + "/store/0/tarnil/" + upper(name), "" },
        { "GET", bob + "/store/0/tarnil/*.*", "" },
        { "GET", bob + "/store/0/tarnil/0000000000000000.00009", "" },
        { "GET", bob + "/store/1/tarnil/*.*", "" },
    };
    for (std::size_t index = 0; index < log.size(); ++index)
    {
        SCOPED_TRACE(index);
        expectRequest(log[index], expected[index].method, expected[index].path, expected[index].body);
    }
    EXPECT_EQ(placeholder.size(), 65u);
}

TEST_F(StoresOverPortal, ListingLinesThatAreNoEntryGiveNoEntryAndOnlyNoTextIsNoListing)
{
    registerForBob();
    const struct
    {
        const char* label;
        std::string name;
        bool noText;
    } cases[] = {
        { "a fourth comma", "A,B", false },
        { "an empty field", "", false },
        { "a line that begins with '#'", "#A", false },
        { "a NUL byte", std::string("A\0B", 3), true },
        { "bytes that are not UTF-8", "A\xFF", true },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::FaultRule rule;
        rule.route = Route::StoreList;
        rule.action = kvportal::FaultAction::transformReply("listing-name:" + testCase.name);
        portal.emulator().addFault(rule);
        if (testCase.noText)
        {
            EXPECT_TRUE(throwsCommunicationError([&] { incomingStore()->listDocuments(); }, 508,
                                                 "not a store listing: the reply is no text"));
            continue;
        }
        std::vector<kvinterfaces::FileProperties> entries { kvinterfaces::FileProperties() };
        EXPECT_NO_THROW(entries = incomingStore()->listDocuments());
        EXPECT_TRUE(entries.empty());
    }
    EXPECT_EQ(incomingStore()->listDocuments().size(), 1u) << "without the fault the copy is listed";
}

TEST_F(StoresOverPortal, ComparesTheListedNameByteForByte)
{
    // The submission id is random hex: about one in 1800 has no letter, and lowercasing such a name changes nothing.
    auto registered = registerForBob();
    for (int attempt = 0; attempt < 8 && lower(registered.copyName(1)) == registered.copyName(1); ++attempt)
        registered = registerForBob();
    ASSERT_NE(lower(registered.copyName(1)), registered.copyName(1)) << "no name with a letter";
    kvportal::FaultRule rule;
    rule.route = Route::StoreExists;
    rule.action = kvportal::FaultAction::transformReply("lowercase-names");
    portal.emulator().addFault(rule);
    EXPECT_FALSE(incomingStore()->documentExists(registered.copyName(1)));
    EXPECT_TRUE(incomingStore()->documentExists(registered.copyName(1)));
}

TEST_F(StoresOverPortal, ReadsListingSizesAsTheCLibraryDoes)
{
    registerForBob();
    const struct
    {
        Route route;
        const char* size;
        std::int32_t count;
    } cases[] = {
        { Route::StoreSummary, "7", 7 },
        { Route::StoreSummary, "12abc", 12 },
        { Route::StoreSummary, "abc", -1 },
        { Route::StoreSummary, "4294967296", -1 },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.size);
        kvportal::FaultRule rule;
        rule.route = testCase.route;
        rule.action = kvportal::FaultAction::transformReply(std::string("listing-size:") + testCase.size);
        portal.emulator().addFault(rule);
        EXPECT_EQ(incomingStore()->getDocumentCount(), testCase.count);
    }

    kvportal::FaultRule bad;
    bad.route = Route::StoreList;
    bad.action = kvportal::FaultAction::transformReply("listing-size:abc");
    portal.emulator().addFault(bad);
    EXPECT_THROW(incomingStore()->listDocuments(), std::invalid_argument);
}

TEST_F(StoresOverPortal, DeliveryNoticeIsTheWholeTrailer)
{
    const auto registered = registerForBob();
    const auto store = incomingStore();
    const std::u16string name = registered.copyName(1);

    std::string notice = "stale";
    ASSERT_TRUE(store->getDeliveryNotice(notice, name));
    EXPECT_EQ(notice.compare(0, 29, "{Doc%RegisteredDeliveryNotice"), 0);
    EXPECT_EQ(notice, store->getTrailer(name));
    kvdoc::Tarnil view;
    view.setValueBytes(notice);
    EXPECT_TRUE(view.contains("Doc%Journal")) << "the notice is the whole registry view";

    const auto trailers = portal.requestsOf(Route::StoreTrailer);
    ASSERT_EQ(trailers.size(), 2u);
    expectRequest(trailers[0], "PUT",
                  accountPath(storetests::worldPerson("bob").userId) + "/store/0/tarnil/" + upper(name) + "/trailer",
                  placeholder);

    notice = "stale";
    EXPECT_FALSE(store->getDeliveryNotice(notice, u"0000000000000000.00009"));
    EXPECT_TRUE(notice.empty());
    EXPECT_TRUE(throwsCommunicationError([&] { store->getTrailer(u"0000000000000000.00009"); }, 506, "HTTP_404"));

    kvportal::FaultRule rule;
    rule.route = Route::StoreTrailer;
    rule.action = kvportal::FaultAction::status(200, "{Doc%Journal~C 0 } and a trailer that is no notice");
    portal.emulator().addFault(rule);
    notice = "stale";
    EXPECT_FALSE(store->getDeliveryNotice(notice, name));
    EXPECT_TRUE(notice.empty());
}

TEST_F(StoresOverPortal, AcceptIsEchoedAndTheCopyCanThenBeFetched)
{
    const auto registered = registerForBob();
    const std::u16string name = registered.copyName(1);
    const std::string accept = answer("ACCEPT", name);

    ASSERT_NO_THROW(incomingStore()->acceptDocument(accept));
    const auto accepts = portal.requestsOf(Route::IncomingAccept);
    ASSERT_EQ(accepts.size(), 1u);
    const std::string bob = accountPath(storetests::worldPerson("bob").userId);
    expectRequest(accepts[0], "PUT", bob + "/store/0/accept", accept);

    EXPECT_EQ(incomingStore()->getDocumentCount(), 0);
    const auto available = availableStore();
    const auto entries = available->listDocuments();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getName(), name);

    const std::string copy = available->getDocument(lower(name));
    // The strict portal lays the copy out one item a line: it comes back as sent, trailing CR LF included.
    ASSERT_GE(copy.size(), entries[0].getSize());
    EXPECT_EQ(copy.substr(copy.size() - 2), "\r\n");
    kvdoc::Tarnil document;
    document.setValueBytes(copy);
    EXPECT_TRUE(document.contains("Doc%Content"));
    EXPECT_TRUE(document.contains("Doc%RegisteredDeliveryNotice"));
    const auto fetches = portal.requestsOf(Route::StoreDocument);
    ASSERT_EQ(fetches.size(), 1u);
    expectRequest(fetches[0], "PUT", bob + "/store/1/tarnil/" + upper(name) + "/*", placeholder);

    std::string notice;
    EXPECT_TRUE(available->getDeliveryNotice(notice, name));
}

TEST_F(StoresOverPortal, RefuseIsEchoed)
{
    const auto registered = registerForBob();
    const std::string refuse = answer("REFUSE", registered.copyName(1));
    ASSERT_NO_THROW(incomingStore()->refuseDocument(refuse));
    const auto refusals = portal.requestsOf(Route::IncomingRefuse);
    ASSERT_EQ(refusals.size(), 1u);
    expectRequest(refusals[0], "PUT", accountPath(storetests::worldPerson("bob").userId) + "/store/0/refuse", refuse);
    EXPECT_EQ(incomingStore()->getDocumentCount(), 0);
    EXPECT_EQ(availableStore()->getDocumentCount(), 0);
}

TEST_F(StoresOverPortal, AnAnswerThatIsNotEchoedExactlyFails)
{
    const auto registered = registerForBob();
    const std::u16string name = registered.copyName(1);
    const struct
    {
        const char* label;
        Route route;
        kvportal::FaultAction action;
        int code;
        std::string fragment;
    } cases[] = {
        { "echo with one more line feed", Route::IncomingAccept, kvportal::FaultAction::transformReply("append:\n"),
          508, "the server reply data is not matching the expected response" },
        { "another body", Route::IncomingRefuse, kvportal::FaultAction::status(200, "OK"), 508,
          "the server reply data is not matching the expected response" },
        { "portal refusal", Route::IncomingAccept, kvportal::FaultAction::status(409, "already refused"), 506,
          "HTTP_409 already refused" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::FaultRule rule;
        rule.route = testCase.route;
        rule.action = testCase.action;
        portal.emulator().addFault(rule);
        const std::string verb = testCase.route == Route::IncomingAccept ? "ACCEPT" : "REFUSE";
        const std::string bytes = answer(verb.c_str(), name);
        EXPECT_TRUE(throwsCommunicationError(
            [&]
            {
                if (testCase.route == Route::IncomingAccept)
                    incomingStore()->acceptDocument(bytes);
                else
                    incomingStore()->refuseDocument(bytes);
            },
            testCase.code, testCase.fragment));
    }
}

TEST_F(StoresOverPortal, TrailerOfTheAvailableStoreFallsBackOnTheClosedStore)
{
    const auto registered = portal.registerDocument({ { "bob", 4 } });
    const std::u16string senderCopy = registered.copyName(0);
    const std::string alice = accountPath(storetests::worldPerson("alice").userId);
    const auto store = availableStore();

    const std::string live = store->getTrailer(senderCopy);
    ASSERT_EQ(portal.requestsOf(Route::StoreTrailer).size(), 1u) << "no fallback while store 1 answers";

    // A final document's copies live in store 3: store 1 answers 404 and store 3 the view.
    portal.emulator().forceDocumentStatus(registered.submissionUid, 3);
    portal.emulator().clearRequests();
    const std::string closed = store->getTrailer(senderCopy);
    EXPECT_EQ(closed.compare(0, 29, "{Doc%RegisteredDeliveryNotice"), 0);
    EXPECT_NE(closed, live) << "the journal moved on";
    auto trailers = portal.requestsOf(Route::StoreTrailer);
    ASSERT_EQ(trailers.size(), 2u);
    EXPECT_EQ(trailers[0].path, alice + "/store/1/tarnil/" + upper(senderCopy) + "/trailer");
    EXPECT_EQ(trailers[0].status, 404);
    expectRequest(trailers[1], "PUT", alice + "/store/3/tarnil/" + upper(senderCopy) + "/trailer", placeholder);
    std::string notice;
    EXPECT_TRUE(store->getDeliveryNotice(notice, senderCopy));
    EXPECT_EQ(notice.substr(0, 29), "{Doc%RegisteredDeliveryNotice");

    // Any failure of store 1 falls back; store 3's failure is the answer.
    kvportal::FaultRule storeOne;
    storeOne.route = Route::StoreTrailer;
    storeOne.store = 1;
    storeOne.times = -1;
    storeOne.action = kvportal::FaultAction::status(503, "maintenance");
    portal.emulator().addFault(storeOne);
    kvportal::FaultRule storeThree;
    storeThree.route = Route::StoreTrailer;
    storeThree.store = 3;
    storeThree.action = kvportal::FaultAction::status(200, "TRAILER OF STORE 3");
    portal.emulator().addFault(storeThree);
    EXPECT_EQ(store->getTrailer(senderCopy), "TRAILER OF STORE 3");
    storeThree.action = kvportal::FaultAction::status(404, "no document in store 3");
    storeThree.times = 2;
    portal.emulator().addFault(storeThree);
    EXPECT_TRUE(throwsCommunicationError([&] { store->getTrailer(senderCopy); }, 506,
                                         "/store/3/tarnil/" + upper(senderCopy) + "/trailer - HTTP_404"));
    notice = "stale";
    EXPECT_FALSE(store->getDeliveryNotice(notice, senderCopy));
    EXPECT_TRUE(notice.empty());
}

TEST_F(StoresOverPortal, ArchiveOrderIsTakenOnlyForArchiveDeposit)
{
    const auto registered = portal.registerDocument({ { "bob", 4 } });
    const std::u16string senderCopy = registered.copyName(0);
    const auto store = availableStore();

    EXPECT_FALSE(store->archiveDocument(senderCopy)) << "the portal refuses while the document is not final";
    portal.emulator().forceDocumentStatus(registered.submissionUid, 3);
    portal.emulator().clearRequests();
    EXPECT_TRUE(store->archiveDocument(lower(senderCopy)));
    const auto orders = portal.requestsOf(Route::ArchiveOrder);
    ASSERT_EQ(orders.size(), 1u);
    expectRequest(orders[0], "PUT",
                  accountPath(storetests::worldPerson("alice").userId) + "/tarnil/" + upper(senderCopy) +
                      "/archive/order",
                  placeholder);

    kvportal::FaultRule rule;
    rule.route = Route::ArchiveOrder;
    rule.action = kvportal::FaultAction::transformReply("append:\n");
    portal.emulator().addFault(rule);
    EXPECT_FALSE(store->archiveDocument(senderCopy)) << "\"ARCHIVE DEPOSIT\" and a line feed is not the answer";
}

TEST_F(StoresOverPortal, AnUnreachablePortalGivesEachOperationsFailureValue)
{
    portal.holdCardOf("bob");
    portal.emulator().stopListening();
    const auto incoming = incomingStore();
    const auto available = availableStore();

    EXPECT_EQ(incoming->getDocumentCount(), -1);
    EXPECT_FALSE(incoming->documentExists(u"*.*"));
    std::string notice = "stale";
    EXPECT_FALSE(incoming->getDeliveryNotice(notice, u"8F3A0C11D2E4B7A9.00001"));
    EXPECT_TRUE(notice.empty());
    EXPECT_FALSE(available->archiveDocument(u"8F3A0C11D2E4B7A9.00001"));
    EXPECT_TRUE(throwsCommunicationError([&] { incoming->listDocuments(); }, 502, "/store/0/list"));
    EXPECT_TRUE(throwsCommunicationError([&] { available->getTrailer(u"8F3A0C11D2E4B7A9.00001"); }, 502,
                                         "/store/3/tarnil/8F3A0C11D2E4B7A9.00001/trailer"));
    EXPECT_TRUE(throwsCommunicationError([&] { available->getDocument(u"8F3A0C11D2E4B7A9.00001"); }, 502,
                                         "/store/1/tarnil/8F3A0C11D2E4B7A9.00001/*"));
    EXPECT_TRUE(throwsCommunicationError([&] { incoming->acceptDocument("answer"); }, 502, "/store/0/accept"));
    portal.emulator().resumeListening();
}

TEST_F(StoresOverPortal, NamesThatCannotBePathSegmentsAreRefusedUnsent)
{
    portal.holdCardOf("bob");
    const auto incoming = incomingStore();
    const auto available = availableStore();
    const std::u16string names[] = { u"../STORE",
                                     u"..",
                                     u"A/B",
                                     u"A B",
                                     u"",
                                     u"A?B",
                                     u"A#B",
                                     u"%2E%2E",
                                     u"A\nB",
                                     u"NAME\u00C9",
                                     std::u16string(129, u'A') };
    for (const std::u16string& name : names)
    {
        SCOPED_TRACE(kvutils::toUtf8(name));
        EXPECT_FALSE(incoming->documentExists(name));
        std::string notice = "stale";
        EXPECT_FALSE(incoming->getDeliveryNotice(notice, name));
        EXPECT_TRUE(notice.empty());
        EXPECT_FALSE(available->archiveDocument(name));
        EXPECT_TRUE(throwsCommunicationError([&] { incoming->getTrailer(name); }, 506, "refused"));
        EXPECT_TRUE(throwsCommunicationError([&] { available->getTrailer(name); }, 506, "refused"));
        EXPECT_TRUE(throwsCommunicationError([&] { available->getDocument(name); }, 506, "refused"));
    }
    EXPECT_TRUE(portal.emulator().requests().empty()) << "nothing reached the portal";
}

TEST_F(StoresOverPortal, ReservedOperationsAreNotProvided)
{
    portal.holdCardOf("bob");
    EXPECT_THROW(availableStore()->reservedOperation1(), std::logic_error);
    EXPECT_THROW(availableStore()->reservedOperation2(), std::logic_error);
}
} // namespace
