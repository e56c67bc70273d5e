// The signer service's portal exchanges (token of a registered copy, remote signature) against the portal
// emulator over HTTP on 127.0.0.1, with the holders' cards in the emulated reader.
#include "SignerTestFixture.h"

#include "model/base/Enumerations.h"
#include "model/base/keException.h"
#include "model/document/AcceptRefuseContainer.h"
#include "model/items/TextItem.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/comms/CommsManager.h"
#include "support/StorePortal.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/PortalEmulator.h"

#include <algorithm>
#include <cctype>

namespace signertest
{
namespace
{
const std::string contractText = "%PDF-1.7\nA contract between Alice and Bob.\n%%EOF\n";

/** How many of the signatures are a contractor's, signed. */
long contractorSignatures(const std::vector<kvdoc::CompositeItem*>& signatures)
{
    // Counts entries whose Phase text is exactly "2-Contractor" and that also carry a Value child.
    // A contractor entry without Value is not counted. The tests expect 1 after the contractor
    // signs once, so a second contractor entry would show up as 2.
    return std::count_if(signatures.begin(), signatures.end(),
                         [](const kvdoc::CompositeItem* signature)
                         { return signature->getText("Phase") == u"2-Contractor" && signature->contains("Value"); });
}

class SignerPortalTest : public ::testing::Test
{
protected:
    // Each test starts its own emulator with the small world. NonStandaloneHolderTest replaces
    // this SetUp and calls startPortal with a larger spec, so the start-up order lives only in
    // startPortal.
    void SetUp() override { startPortal(kvportal::smallWorld()); }

    /** The emulator serving a world made from the spec, the comms manager aimed at it and the card bench. */
    void startPortal(const kvportal::WorldSpec& spec)
    {
        installDocumentModel();
        world = kvportal::World::generate(spec);
        // The comms manager is aimed at this emulator's base URL, so the emulator must be running
        // before the manager is built. The bench takes the manager, so it is built last.
        portal = tarniltest::startedEmulator(world, storetests::strictPortalOptions());
        comms = std::make_shared<kvcomm::CommsManager>("kavro002", portal->baseUrl());
        bench = std::make_unique<SignerCardBench>(comms);
    }

    // Teardown runs in the reverse order of start-up. The bench holds the shared comms manager, so
    // it goes first. The emulator is stopped only after both clients are released.
    void TearDown() override
    {
        bench.reset();
        comms.reset();
        portal->stop();
    }

    kvservice::SignerSupportService& signer() { return bench->service(); }

    // Dereferences the world's lookup without a check, so the id must be one the world holds:
    // "alice" and "bob" from the small world, or "dave" added by the derived fixture.
    const kvportal::WorldPerson& person(const char* id) const { return *world.person(id); }

    /** The person's card in the reader, the holder verified. */
    void become(const char* id)
    {
        bench->insert(person(id).cardImage);
        bench->verifyHolder();
    }

    std::string request(const std::string& path, const std::string& body)
    {
        // Paths here start at "/account". The emulator's records, checked in the tests, start with
        // "/portal/account" for the requests the service makes.
        return kvcomm::CommsManager::requestOrThrow(path, comms, body);
    }

    /**
        Alice creates and signs the contract, names Bob as contracting
        addressee in a cell of his own, seals and transmits it; Bob accepts
        his copy and fetches it. Returns Bob's copy.
    */
    std::string bobsRegisteredCopy()
    {
        become("alice");
        std::string preSubmissionId;
        // createDocument fills preSubmissionId through its reference parameter. That id becomes
        // the last segment of the registration path below.
        std::string document = signer().createDocument(contractText, preSubmissionId, true, u"", u"Contract",
                                                       u"C01-contract", u"C-1", u"");
        bool changed = false;
        document =
            signer().signMainDocument(document, contractText, u"consent on content", 0, changed, u"", u"", u"", u"");
        {
            // The parsed tree exists only inside this block. setSigningCell returns the cell
            // number as text, std::stoi turns it into the int that addAddressee needs, and the
            // edited tree is serialized back before sealing.
            auto tree = parseDocument(document);
            const int cell = std::stoi(tree->setSigningCell(u"Contractor", u"Editor:Alice Durand"));
            addAddressee(*tree, person("bob").bannerText(), u"Martin", kvdoc::Involvement_Contractor, cell);
            document = serializeDocument(*tree);
        }
        // The holder is verified again right before sealing, as before every signer call that
        // follows.
        bench->verifyHolder();
        const std::string sealed = signer().sealDocument(document, u"C-1", 0, u"", u"", u"");

        // The transmission, as the explorer service makes it.
        auto body = parseDocument(sealed);
        // Before upload, the local journal, note and token are stripped from the sealed document.
        // The body sent to the portal therefore holds no Local% items.
        body->removeAll("Local%Journal");
        body->removeAll("Local%Note");
        body->removeAll("Local%Token");
        // The portal's reply is loaded as the value bytes of a "KVX" container. The submission UID
        // is then read from its Doc%RegisteredDeliveryNotice child.
        kvdoc::CompositeItem registration("KVX");
        registration.setValueBytes(
            request("/account/uid/" + person("alice").bannerText() + "/tarnil/psid/" + preSubmissionId,
                    serializeDocument(*body)));
        submissionUid = kvutils::toUtf8(
            registration.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice").getText("SubmissionUID"));
        // The copy name is the submission UID followed by ".00001". For example, a UID
        // "8F3A-0C11-D2E4" gives "8F3A-0C11-D2E4.00001", the name used in every store path that
        // follows.
        bobsCopyName = submissionUid + ".00001";

        // Bob accepts his copy and fetches it from his store 1.
        const kvdoc::AcceptRefuseContainer accept("ACCEPT",
                                                  "____________\n[" + bobsCopyName + "] -----------\n_____________\n");
        std::string answer;
        accept.serialize(answer);
        EXPECT_EQ(request("/account/owner/8.0.0.0.2/store/0/accept", answer), answer);
        // The accepted copy is fetched from store 1 of the account 8.0.0.0.2, with a body of 65
        // '#' characters. The tests later expect that same id as the owner of Bob's token.
        return request("/account/owner/8.0.0.0.2/store/1/tarnil/" + bobsCopyName + "/*", std::string(65, '#'));
    }

    // Collects openDocument's out-parameters. lastSignatory and preparing start as true, so a
    // later check that they are false shows the service wrote them.
    struct Opened
    {
        std::string document;
        std::string content;
        bool tokenFetched = false;
        bool invited = false;
        bool lastSignatory = true;
        bool preparing = true;
        std::u16string tokenText;
    };

    Opened open(const std::string& document)
    {
        // Verifies the holder first, then opens. The returned document may differ from the input,
        // for example by a fetched token.
        bench->verifyHolder();
        Opened result;
        result.document = signer().openDocument(document, result.content, result.tokenFetched, result.invited,
                                                result.lastSignatory, result.preparing, result.tokenText);
        return result;
    }

    // Filters the emulator's request log by route and keeps the order in which the log lists the
    // requests. The tests index [0] and [1] in that order. The log covers everything since
    // start-up or the last clearRequests.
    std::vector<kvportal::RequestRecord> requestsOf(kvportal::Route route) const
    {
        std::vector<kvportal::RequestRecord> found;
        for (const kvportal::RequestRecord& record : portal->requests())
        {
            if (record.route == route)
                found.push_back(record);
        }
        return found;
    }

    // Builds a rule from just a route and an action. ALostSignatureReplyIsFetchedOnTheRetry sets
    // the phase on its own rule instead of using this helper.
    void addFault(kvportal::Route route, const kvportal::FaultAction& action)
    {
        kvportal::FaultRule rule;
        rule.route = route;
        rule.action = action;
        portal->addFault(rule);
    }

    kvportal::World world;
    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::shared_ptr<kvcomm::CommsManager> comms;
    std::unique_ptr<SignerCardBench> bench;
    // Set only by bobsRegisteredCopy and overwritten on each call. The expected paths in the tests
    // are built from these two fields.
    std::string submissionUid;
    std::string bobsCopyName;
};

TEST_F(SignerPortalTest, ContractorFetchesHisTokenAndSignsRemotely)
{
    const std::string copy = bobsRegisteredCopy();
    // The registered copy arrives without a Local%Token, so opening it has to ask the portal for
    // one.
    EXPECT_FALSE(parseDocument(copy)->contains("Local%Token"));

    become("bob");
    const Opened opened = open(copy);
    EXPECT_EQ(opened.content, contractText);
    EXPECT_TRUE(opened.tokenFetched);
    EXPECT_TRUE(opened.invited) << "the token reply carries the contractor's invitation";
    EXPECT_FALSE(opened.preparing);
    EXPECT_FALSE(opened.lastSignatory);
    EXPECT_EQ(opened.tokenText, u"");

    // Exactly one PUT goes to store 1's token path. Its body parses as an RSAPub_Encryption whose
    // owner UID is Bob's account id.
    const auto tokenRequests = requestsOf(kvportal::Route::StoreToken);
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0].method, "PUT");
    EXPECT_EQ(tokenRequests[0].path, "/portal/account/owner/8.0.0.0.2/store/1/tarnil/" + bobsCopyName + "/token");
    EXPECT_EQ(kvdoc::RSAPub_Encryption(tokenRequests[0].body).getOwnerUID(), u"8.0.0.0.2");

    // After the fetch, the document holds one Rcp%Token owned by Bob. The last journal record
    // names Bob, his id and the fetch from the server.
    const auto openedTree = parseDocument(opened.document);
    ASSERT_EQ(childrenTagged(*openedTree, "Rcp%Token").size(), 1u);
    EXPECT_EQ(childrenTagged(*openedTree, "Rcp%Token")[0]->getText("Owner"), u"8.0.0.0.2");
    const std::vector<JournalRecord> records = journalRecords(*openedTree);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().context, u"Open by Martin Bob 8.0.0.0.2");
    EXPECT_EQ(records.back().action, u"token fetched from server");

    // Opening the copy that now holds the token fetches nothing more.
    const Opened again = open(opened.document);
    EXPECT_FALSE(again.tokenFetched);
    EXPECT_EQ(again.document, opened.document);
    EXPECT_EQ(requestsOf(kvportal::Route::StoreToken).size(), 1u);

    bench->verifyHolder();
    bool changed = false;
    // Signing Bob's contractor cell goes through the portal: one PUT to the signature path under
    // Bob's banner text and the copy name, answered with 200.
    const std::string signedCopy = signer().signMainDocument(opened.document, opened.content, u"consent on content", 0,
                                                             changed, u"", u"", u"", u"");
    EXPECT_TRUE(changed);
    const auto signatureRequests = requestsOf(kvportal::Route::Signature);
    ASSERT_EQ(signatureRequests.size(), 1u);
    EXPECT_EQ(signatureRequests[0].method, "PUT");
    EXPECT_EQ(signatureRequests[0].path,
              "/portal/account/uid/" + person("bob").bannerText() + "/tarnil/" + bobsCopyName + "/signature");
    EXPECT_EQ(signatureRequests[0].status, 200);

    const auto signedTree = parseDocument(signedCopy);
    // Alice's signature and Bob's remote one make two signatures, and both must be dated and
    // valued. There is one Doc%Journal, and its last record names cell 2, the cell setSigningCell
    // returned for Bob.
    const auto signatures = childrenTagged(*signedTree, "Doc%Signature");
    ASSERT_EQ(signatures.size(), 2u);
    for (const kvdoc::CompositeItem* signature : signatures)
        EXPECT_TRUE(signature->contains("DateSigned") && signature->contains("Value"));
    EXPECT_TRUE(std::any_of(signatures.begin(), signatures.end(),
                            [](const kvdoc::CompositeItem* signature)
                            { return signature->getText("Phase") == u"2-Contractor"; }));
    EXPECT_EQ(childrenTagged(*signedTree, "Doc%Journal").size(), 1u);
    const std::vector<JournalRecord> signedRecords = journalRecords(*signedTree);
    EXPECT_EQ(signedRecords.back().context, u"user:Bob Martin");
    EXPECT_EQ(signedRecords.back().action, u"has remotely signed in cell 2");

    // Bob checks both signatures down to content and consent.
    bench->verifyHolder();
    std::vector<std::shared_ptr<kvinterfaces::Signatory>> signatories;
    // Checks the two signatures and expects a count of 2. Each signatory's status must be 3; the
    // verification message is printed if it is not.
    EXPECT_EQ(signer().verifyAllSignatures(signedCopy, 2, signatories), 2);
    for (const auto& record : signatories)
        EXPECT_EQ(record->getVerificationStatus(), 3) << kvutils::toUtf8(record->getVerificationMessage());

    // The document is final: a copy of it without token fetches from the closed store.
    bench->verifyHolder();
    // The signed copy is fetched again, this time from store 3. Opening it must fetch a token from
    // store 3, so there are two token requests in all, the newer one with the store 3 path.
    const std::string closedCopy =
        request("/account/owner/8.0.0.0.2/store/3/tarnil/" + bobsCopyName + "/*", std::string(65, '#'));
    const Opened closed = open(closedCopy);
    EXPECT_TRUE(closed.tokenFetched);
    EXPECT_EQ(closed.content, contractText);
    const auto allTokenRequests = requestsOf(kvportal::Route::StoreToken);
    ASSERT_EQ(allTokenRequests.size(), 2u);
    EXPECT_EQ(allTokenRequests[1].path, "/portal/account/owner/8.0.0.0.2/store/3/tarnil/" + bobsCopyName + "/token");
}

TEST_F(SignerPortalTest, TokenFetchFailures)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    // Makes a copy whose SubmissionUID holds "../" segments and a '?'. The expected message shows
    // the ".00001" suffix was added before the name was refused.
    auto badName = parseDocument(copy);
    {
        auto& notice = badName->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
        notice.removeAll("SubmissionUID");
        notice.addChild(std::make_unique<kvdoc::TextItem>("SubmissionUID", u"../../store/0/list?x"));
    }
    // The expected error messages quote the path without the "/portal" prefix the request records
    // carry.
    const std::string tokenPath = "/account/owner/8.0.0.0.2/store/1/tarnil/" + bobsCopyName + "/token";

    struct Case
    {
        const char* name;
        std::string document;
        // std::nullopt marks the case that must fail before any request is made, so no fault is
        // installed for it.
        std::optional<kvportal::FaultAction> fault;
        const char* className;
        int code;
        std::string fragment;
    };
    // Each row gives the exception class name, numeric code and message fragment that failsWith
    // must all match.
    const Case cases[] = {
        { "token for another user", copy, kvportal::FaultAction::transformReply("token-owner:8.0.0.0.3"),
          "keSecurityBreach", 601,
          "cryptographic operation 'decrypt document' failed to initialize - 'the server returned a token for another "
          "user'" },
        { "empty reply", copy, kvportal::FaultAction::empty(), "keCommunicationError", 508,
          "no server response: '" + tokenPath + " - '" },
        { "reply that is no item", copy, kvportal::FaultAction::status(200, "this is not an item"),
          "keCommunicationError", 508, tokenPath + " - invalid server response structure: kvdoc::" },
        { "portal refuses", copy, kvportal::FaultAction::status(503, "maintenance"), "keCommunicationError", 506,
          "HTTP_503 maintenance" },
        { "copy name that is no name", looseBytes(*badName), std::nullopt, "keCommunicationError", 506,
          "path segment '../../store/0/list?x.00001' refused" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Faults and the request log are cleared per row, so the request counts checked below
        // cover only this row's open.
        portal->clearFaults();
        portal->clearRequests();
        if (row.fault)
            addFault(kvportal::Route::StoreToken, *row.fault);
        bench->verifyHolder();
        std::string content;
        bool fetched = false, invited = false, last = false, preparing = false;
        std::u16string tokenText;
        EXPECT_TRUE(failsWith(
            [&] { signer().openDocument(row.document, content, fetched, invited, last, preparing, tokenText); },
            row.className, row.code, row.fragment));
        EXPECT_TRUE(content.empty());
        EXPECT_FALSE(fetched);
        // A faulted row must have reached the token route exactly once. The refused name must send
        // nothing, and no row may hit an unknown route, which covers the "../" name as well.
        EXPECT_EQ(requestsOf(kvportal::Route::StoreToken).size(), row.fault ? 1u : 0u);
        EXPECT_EQ(requestsOf(kvportal::Route::Unknown).size(), 0u);
    }
}

TEST_F(SignerPortalTest, RemoteSignatureNeedsTheRegisteredSignatureAndJournal)
{
    struct Case
    {
        const char* name;
        kvportal::FaultAction fault;
        const char* className;
        int code;
        const char* fragment;
    };
    // The signature reply must carry the registered signature together with exactly one journal,
    // and that signature must verify. Each transformReply rule breaks one of these conditions.
    const Case cases[] = {
        { "signature alone", kvportal::FaultAction::transformReply("keep-items:Doc%Signature"), "keCommunicationError",
          508, "bad server response: 'non-compliant response from server'" },
        { "journal twice", kvportal::FaultAction::transformReply("duplicate-item:Doc%Journal"), "keCommunicationError",
          508, "bad server response: 'non-compliant response from server'" },
        { "empty reply", kvportal::FaultAction::empty(), "keCommunicationError", 508, "no server response: '" },
        { "reply that is no item", kvportal::FaultAction::status(200, "{Doc%Signature~CB 9"), "keCommunicationError",
          508, " - invalid server response structure: kvdoc::" },
        { "signature rewritten after it was signed", kvportal::FaultAction::transformReply("redate:Doc%Signature"),
          "keCommunicationError", 508, "the registered signature does not verify" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Every case signs a contract of its own: a reply that was made registered the signature.
        const std::string copy = bobsRegisteredCopy();
        become("bob");
        const Opened opened = open(copy);
        portal->clearFaults();
        addFault(kvportal::Route::Signature, row.fault);
        bench->verifyHolder();
        // changed starts as true, so the EXPECT_FALSE after the failure shows the service reset
        // it.
        bool changed = true;
        EXPECT_TRUE(failsWith(
            [&]
            { signer().signMainDocument(opened.document, opened.content, u"consent", 0, changed, u"", u"", u"", u""); },
            row.className, row.code, row.fragment));
        EXPECT_FALSE(changed);
        // Clearing again at the end of the row means no signature fault stays active after the
        // loop.
        portal->clearFaults();
    }
}
TEST_F(SignerPortalTest, ALostSignatureReplyIsFetchedOnTheRetry)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    const Opened opened = open(copy);

    // The portal registers the signature, but its reply never arrives.
    kvportal::FaultRule lost;
    lost.route = kvportal::Route::Signature;
    // With the after phase, the emulator handles the request and then answers 504. The portal
    // holds the signature while the client sees a failure.
    lost.phase = kvportal::FaultPhase::after;
    lost.action = kvportal::FaultAction::status(504, "gateway time-out");
    portal->addFault(lost);
    bench->verifyHolder();
    // Preset to true, so the check below shows the failed call cleared it.
    bool changed = true;
    EXPECT_TRUE(failsWith(
        [&] { signer().signMainDocument(opened.document, opened.content, u"consent", 0, changed, u"", u"", u"", u""); },
        "keCommunicationError", 506, "HTTP_504"));
    EXPECT_FALSE(changed);

    // The retry is answered "signed already": the registered signature is taken from the trailer.
    bench->verifyHolder();
    const std::string signedCopy =
        signer().signMainDocument(opened.document, opened.content, u"consent", 0, changed, u"", u"", u"", u"");
    EXPECT_TRUE(changed);
    const auto signatureRequests = requestsOf(kvportal::Route::Signature);
    // The retry is the second signature request and is answered 409. The signed copy still holds
    // exactly one contractor signature, so the retry added no second one.
    ASSERT_EQ(signatureRequests.size(), 2u);
    EXPECT_EQ(signatureRequests[1].status, 409);
    const auto signedTree = parseDocument(signedCopy);
    const auto signatures = childrenTagged(*signedTree, "Doc%Signature");
    EXPECT_EQ(contractorSignatures(signatures), 1);
    bench->verifyHolder();
    std::vector<std::shared_ptr<kvinterfaces::Signatory>> signatories;
    EXPECT_EQ(signer().verifyAllSignatures(signedCopy, 2, signatories), 2);
}

TEST_F(SignerPortalTest, ATokenIsAskedOfTheStoreTheTrailerNamesWhenTheLocalJournalIsBehind)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    const Opened opened = open(copy);
    bench->verifyHolder();
    bool changed = false;
    signer().signMainDocument(opened.document, opened.content, u"consent", 0, changed, u"", u"", u"", u"");
    ASSERT_TRUE(changed);

    // The copy fetched before the signature still names the open store; the document is final now.
    portal->clearRequests();
    const Opened late = open(copy);
    EXPECT_TRUE(late.tokenFetched);
    EXPECT_EQ(late.content, contractText);
    const auto tokenRequests = requestsOf(kvportal::Route::StoreToken);
    ASSERT_EQ(tokenRequests.size(), 2u);
    EXPECT_EQ(tokenRequests[0].path, "/portal/account/owner/8.0.0.0.2/store/1/tarnil/" + bobsCopyName + "/token");
    EXPECT_EQ(tokenRequests[1].path, "/portal/account/owner/8.0.0.0.2/store/3/tarnil/" + bobsCopyName + "/token");
}

TEST_F(SignerPortalTest, RepliesThatAreNotTheHoldersChangeNothing)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    // The request log is not cleared in this loop. Each row checks only that nothing was handed
    // back: the content is empty and fetched is false.
    struct Case
    {
        const char* name;
        kvportal::Route route;
        kvportal::FaultAction fault;
        const char* className;
        int code;
        const char* fragment;
    };
    const Case cases[] = {
        { "token reply with another item", kvportal::Route::StoreToken,
          kvportal::FaultAction::transformReply("duplicate-item:Rcp%Token"), "keCommunicationError", 508,
          "non-compliant response from server" },
        { "token reply for another user", kvportal::Route::StoreToken,
          kvportal::FaultAction::transformReply("token-owner:8.0.0.0.3"), "keSecurityBreach", 601,
          "the server returned a token for another user" },
        // Blanks and line breaks after the items are part of the format; other bytes are not.
        { "token reply followed by bytes that are no item", kvportal::Route::StoreToken,
          kvportal::FaultAction::transformReply("append:\r\n| trailing words"), "keCommunicationError", 508,
          "invalid server response structure: kvdoc::keCorruptedDocument[202]" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        portal->clearFaults();
        addFault(row.route, row.fault);
        std::string content;
        bool fetched = false, invited = false, last = false, preparing = false;
        std::u16string tokenText;
        bench->verifyHolder();
        EXPECT_TRUE(failsWith([&]
                              { signer().openDocument(copy, content, fetched, invited, last, preparing, tokenText); },
                              row.className, row.code, row.fragment));
        EXPECT_TRUE(content.empty());
        EXPECT_FALSE(fetched);
    }
}
TEST_F(SignerPortalTest, CopyNamesGoAsThePortalRegisteredThem)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    std::string lowerCased = submissionUid;
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(lowerCased.begin(), lowerCased.end(), lowerCased.begin(),
                   [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
    // sent is true only for names made of letters, digits and '-', ':', '*', '~', '.'. Every other
    // row must be refused before any request leaves.
    const struct
    {
        const char* label;
        std::string submission;
        bool sent;
    } cases[] = {
        { "lower-case letters kept", lowerCased, true },
        { "a '-' the portal chose", "8F3A-0C11-D2E4", true },
        { "':', '*', '~' and '.' as they stand", "A:B*C~D.E", true },
        { "a '/'", "A/B", false },
        { "a '?'", "A?B", false },
        { "a '#'", "A#B", false },
        { "a '%'", "A%41", false },
        { "a blank", "A B", false },
        { "a byte above 0x7E", "A\xC3\xA9", false },
        { "a ';' a server may read as a path parameter", "A;B", false },
        { "a dot segment behind a ';'", "..;", false },
        { "a backslash a server may read as '/'", "A\\B", false },
        { "other punctuation", "A(1)+B,C=D@E!F$G&H'", false },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.label);
        auto renamed = parseDocument(copy);
        auto& notice = renamed->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
        notice.removeAll("SubmissionUID");
        notice.addChild(std::make_unique<kvdoc::TextItem>("SubmissionUID", kvutils::fromUtf8(row.submission)));
        portal->clearRequests();
        bench->verifyHolder();
        std::string content;
        bool fetched = false, invited = false, last = false, preparing = false;
        std::u16string tokenText;
        // A sent name may fail because the portal has no such copy. Only an unsent name must fail,
        // and with a message containing "refused".
        try
        {
            signer().openDocument(looseBytes(*renamed), content, fetched, invited, last, preparing, tokenText);
        }
        catch (const kvdoc::keException& failure)
        {
            // No such copy at the portal, or refused unsent: what is asserted is the path.
            if (!row.sent)
            {
                EXPECT_NE(std::string(failure.what()).find("refused"), std::string::npos) << failure.what();
            }
        }
        const auto tokenRequests = requestsOf(kvportal::Route::StoreToken);
        // Unsent rows must leave the emulator's whole log empty, not just the token route. Sent
        // rows compare the raw target, so the lower-case name must go out unchanged.
        ASSERT_EQ(tokenRequests.size(), row.sent ? 1u : 0u);
        if (!row.sent)
        {
            EXPECT_TRUE(portal->requests().empty());
        }
        if (row.sent)
        {
            EXPECT_EQ(tokenRequests[0].target,
                      "/portal/account/owner/8.0.0.0.2/store/1/tarnil/" + row.submission + ".00001/token");
        }
    }

    // The signature path carries the name as registered too.
    const Opened opened = open(copy);
    // The signature is made on a copy renamed to the lower-case UID. The call must throw, yet
    // exactly one request goes out, and its target carries the lower-case name as given.
    auto renamed = parseDocument(opened.document);
    auto& notice = renamed->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
    notice.removeAll("SubmissionUID");
    notice.addChild(std::make_unique<kvdoc::TextItem>("SubmissionUID", kvutils::fromUtf8(lowerCased)));
    portal->clearRequests();
    bench->verifyHolder();
    bool changed = false;
    EXPECT_THROW(
        signer().signMainDocument(looseBytes(*renamed), opened.content, u"consent", 0, changed, u"", u"", u"", u""),
        kvdoc::keException);
    const auto signatureRequests = requestsOf(kvportal::Route::Signature);
    ASSERT_EQ(signatureRequests.size(), 1u);
    EXPECT_EQ(signatureRequests[0].target,
              "/portal/account/uid/" + person("bob").bannerText() + "/tarnil/" + lowerCased + ".00001/signature");
}

TEST_F(SignerPortalTest, ATokenReplyIsTakenForTheHoldersItemsAlone)
{
    const std::string copy = bobsRegisteredCopy();
    become("bob");
    // Items the reply may carry besides the holder's token and invitation: taken for nothing, and no failure.
    // Blanks after the items (a filler of blanks, here) read as nothing at all.
    addFault(kvportal::Route::StoreToken,
             kvportal::FaultAction::transformReply("append:{Doc%Extra~TB 5 hello}{Local%Note~CB 0 }   \n"));
    const Opened opened = open(copy);
    EXPECT_EQ(opened.content, contractText);
    EXPECT_TRUE(opened.tokenFetched);
    EXPECT_TRUE(opened.invited);
    const auto tree = parseDocument(opened.document);
    EXPECT_FALSE(tree->contains("Doc%Extra"));
    EXPECT_FALSE(tree->contains("Local%Note"));
    EXPECT_EQ(childrenTagged(*tree, "Rcp%Token").size(), 1u);
    const auto tokenRequests = requestsOf(kvportal::Route::StoreToken);
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0].status, 200);
}

/** The small world and Dave, a holder whose user id is not standalone: his card reports "FEA0:0000~0.0.0.0.5". */
class NonStandaloneHolderTest : public SignerPortalTest
{
protected:
    // Replaces the base SetUp rather than extending it, so the emulator starts once, with the
    // small world plus Dave.
    void SetUp() override
    {
        kvportal::WorldSpec spec = kvportal::smallWorld();
        kvportal::WorldPerson dave;
        dave.id = "dave";
        dave.civility = "Mr";
        dave.firstName = "Dave";
        dave.surname = "Moreau";
        // The world gives Dave the plain id "0.0.0.0.5", while his card reports the '~' form the
        // class comment shows.
        dave.userId = "0.0.0.0.5";
        spec.persons.push_back(dave);
        startPortal(spec);
    }
};

TEST_F(NonStandaloneHolderTest, AcceptsOpensAndSignsARegisteredCopy)
{
    // Builds and registers the contract the way bobsRegisteredCopy does, with reference "C-5" and
    // Dave named as the contractor.
    become("alice");
    std::string preSubmissionId;
    std::string document =
        signer().createDocument(contractText, preSubmissionId, true, u"", u"Contract", u"C01-contract", u"C-5", u"");
    bool changed = false;
    document = signer().signMainDocument(document, contractText, u"consent", 0, changed, u"", u"", u"", u"");
    {
        auto tree = parseDocument(document);
        const int cell = std::stoi(tree->setSigningCell(u"Contractor", u"Editor:Alice Durand"));
        addAddressee(*tree, person("dave").bannerText(), u"Moreau", kvdoc::Involvement_Contractor, cell);
        document = serializeDocument(*tree);
    }
    bench->verifyHolder();
    auto body = parseDocument(signer().sealDocument(document, u"C-5", 0, u"", u"", u""));
    body->removeAll("Local%Journal");
    body->removeAll("Local%Note");
    body->removeAll("Local%Token");
    kvdoc::CompositeItem registration("KVX");
    registration.setValueBytes(request(
        "/account/uid/" + person("alice").bannerText() + "/tarnil/psid/" + preSubmissionId, serializeDocument(*body)));
    const std::string copyName =
        kvutils::toUtf8(
            registration.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice").getText("SubmissionUID")) +
        ".00001";

    become("dave");
    // The account id is read from the authenticated card, not from the world. The '~' check makes
    // sure the paths below use the card's form.
    const std::u16string userId = bench->authentication().getCurrentUser().getUserId();
    ASSERT_NE(userId.find(u'~'), std::u16string::npos) << kvutils::toUtf8(userId);
    const std::string account = "/account/owner/" + kvutils::toUtf8(userId);
    // Accepts the copy and fetches it under the account built from the card's id, so the store
    // paths carry the '~' as the portal gets it.
    const kvdoc::AcceptRefuseContainer accept("ACCEPT",
                                              "____________\n[" + copyName + "] -----------\n_____________\n");
    std::string answer;
    accept.serialize(answer);
    EXPECT_EQ(request(account + "/store/0/accept", answer), answer);
    const std::string copy = request(account + "/store/1/tarnil/" + copyName + "/*", std::string(65, '#'));

    // Opening must fetch Dave's token and invitation. Signing must then add exactly one contractor
    // signature for him.
    const Opened opened = open(copy);
    EXPECT_EQ(opened.content, contractText);
    EXPECT_TRUE(opened.invited);
    bench->verifyHolder();
    const std::string signedCopy =
        signer().signMainDocument(opened.document, opened.content, u"consent", 0, changed, u"", u"", u"", u"");
    EXPECT_TRUE(changed);
    const auto signedTree = parseDocument(signedCopy);
    const auto signatures = childrenTagged(*signedTree, "Doc%Signature");
    EXPECT_EQ(contractorSignatures(signatures), 1);
}
} // namespace
} // namespace signertest
