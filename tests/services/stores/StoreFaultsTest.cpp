// What the stores make of a portal that misbehaves: a row per fault of the portal emulator, over HTTP.
#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/AcceptRefuseContainer.h"
#include "security/card/AuthenticationService.h"
#include "security/card/CardManager.h"
#include "support/StorePortal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace
{
using kvportal::FaultAction;
using kvportal::Route;

class StoreFaults : public ::testing::Test
{
protected:
    /** A copy from alice that bob accepted: it is in his store 1. */
    std::u16string acceptedCopyOfBob()
    {
        const auto registered = portal.registerDocument({ { "bob", 4 } });
        portal.holdCardOf("bob");
        const std::u16string name = registered.copyName(1);
        const std::string listing = "____________\n[" + kvutils::toUtf8(name) + "] -----------\n_____________\n";
        kvdoc::AcceptRefuseContainer container("ACCEPT", listing);
        std::string answer;
        container.serialize(answer);
        incoming()->acceptDocument(answer);
        portal.emulator().clearRequests();
        return name;
    }

    std::shared_ptr<kvservice::IncomingDocumentStore> incoming()
    {
        return std::make_shared<kvservice::IncomingDocumentStore>(portal.authentication(), portal.comms());
    }

    std::shared_ptr<kvservice::AvailableDocumentStore> available()
    {
        return std::make_shared<kvservice::AvailableDocumentStore>(portal.authentication(), portal.comms());
    }

    storetests::StorePortal portal;
};

/** The failure text of operation, or "no failure" with what it returned. */
std::string failureOf(const std::function<std::string()>& operation)
{
    try
    {
        return "no failure: " + operation();
    }
    catch (const kvdoc::keException& failure)
    {
        return std::string(failure.what());
    }
}

TEST_F(StoreFaults, EachFaultIsAnErrorThatNamesWhatThePortalDid)
{
    const std::u16string name = acceptedCopyOfBob();
    struct Case
    {
        const char* name;
        Route route;
        std::optional<FaultAction> fault;
        std::function<std::string()> operation;
        std::string expected;
    };
    const auto list = [&] { return std::to_string(available()->listDocuments().size()) + " listed"; };
    const auto fetch = [&] { return std::to_string(available()->getDocument(name).size()) + " bytes"; };
    const Case cases[] = {
        // Text whose lines are no entries lists nothing; only bytes that are no text are no listing.
        { "listing answered with a page", Route::StoreList,
          FaultAction::status(200, "<html><body>maintenance</body></html>\n"), list, "no failure: 0 listed" },
        { "listing of random bytes", Route::StoreList, FaultAction::status(200, std::string("\x01\xFE\x7F\n\x02", 5)),
          list, "bad server response: 'not a store listing: the reply is no text'" },
        // The copy's bytes come back as the portal sent them: whoever parses them checks them.
        { "document padded with filler", Route::StoreDocument, FaultAction::oversize(1 << 18), fetch,
          "no failure: 262144 bytes" },
        { "document for a listed name in lower case", Route::StoreList, FaultAction::transformReply("lowercase-names"),
          [&]
          {
              const std::u16string listed = available()->listDocuments().at(0).getName();
              return std::to_string(available()->getDocument(listed).size()) + " bytes";
          },
          "no failure: " },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        portal.emulator().clearFaults();
        if (row.fault)
        {
            kvportal::FaultRule rule;
            rule.route = row.route;
            rule.action = *row.fault;
            portal.emulator().addFault(rule);
        }
        const std::string failure = failureOf(row.operation);
        EXPECT_NE(failure.find(row.expected), std::string::npos) << failure;
    }
    // The lower-case name was fetched under the name the portal registered.
    const auto fetches = portal.requestsOf(Route::StoreDocument);
    ASSERT_FALSE(fetches.empty());
    EXPECT_NE(fetches.back().path.find(kvutils::toUtf8(name)), std::string::npos) << fetches.back().path;
}

TEST_F(StoreFaults, WithoutACardHolderNoStoreRequestIsSent)
{
    // A card manager that never read a card: the user id is 0.0.0.0.0.
    const auto nobody = std::make_shared<kvservice::AuthenticationService>(std::make_shared<kvcard::CardManager>());
    kvservice::IncomingDocumentStore incomingOfNobody(nobody, portal.comms());
    kvservice::AvailableDocumentStore availableOfNobody(nobody, portal.comms());
    const std::string failures[] = {
        failureOf([&] { return std::to_string(incomingOfNobody.listDocuments().size()); }),
        failureOf([&] { return availableOfNobody.getTrailer(u"8F3A0C11D2E4B7A9.00001"); }),
        failureOf([&] { return availableOfNobody.getDocument(u"8F3A0C11D2E4B7A9.00001"); }),
    };
    for (const std::string& failure : failures)
        EXPECT_NE(failure.find("no card holder is known"), std::string::npos) << failure;
    EXPECT_EQ(incomingOfNobody.getDocumentCount(), -1);
    EXPECT_TRUE(portal.emulator().requests().empty()) << "nothing reached the portal";
}
} // namespace
