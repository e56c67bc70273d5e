// The program's own services against the emulator: seeding, robots, and an addressee's way
// through the stores and the signer, as the application runs them.

#ifdef KAVRO_PORTAL_WITH_SERVICES

#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/signer/SignerSupportService.h"
#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"
#include "tools/portal/RobotActions.h"
#include "tools/portal/RobotRunner.h"
#include "tools/portal/WorldSeeder.h"
#include "tools/portal/services/ServiceRobotActions.h"
#include "tools/portal/services/ServiceSeedRegistrar.h"

#include <gtest/gtest.h>

#include <thread>

using namespace portaltest;

namespace
{
// Builds one seed contract from a sender to a single addressee. The addressee entry (id, 5,
// "Contractor") has the same shape as bobContractor in the support header, and senderSigns makes
// the sender sign before sealing.
kvportal::SeedDocument contractFor(const std::string& from, const std::string& to)
{
    kvportal::SeedDocument contract;
    contract.subject = "Service contract 2027";
    contract.reference = "AD-2027-001";
    contract.from = from;
    contract.to = { { to, 5, "Contractor" } };
    contract.content = "%PDF-1.4 the terms";
    contract.senderSigns = true;
    return contract;
}

// Unlike PortalTest, this fixture holds the emulator by value and reaches it through a
// CommsManager aimed at the emulator's base URL, so requests pass through the program's own
// communication layer.
class ProgramServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The world is loaded before start. The test requires start to return more than zero
        // before baseUrl is handed to the CommsManager.
        emulator.loadWorld(world);
        ASSERT_GT(emulator.start(), 0);
        comms = std::make_shared<kvcomm::CommsManager>(kvcomm::CommsManager::builtInInstanceName, emulator.baseUrl());
    }
    void TearDown() override
    {
        // The manager is dropped before the emulator stops, the reverse of the order SetUp built
        // them in.
        comms.reset();
        emulator.stop();
    }

    // Reads the portal status of the index-th registered document from a fresh snapshot. An index
    // past the end gives 0, so the polling loop can call it before anything is registered.
    int documentStatus(std::size_t index) const
    {
        const kvportal::PortalState state = emulator.snapshot();
        return index < state.documents.size() ? state.documents[index].status : 0;
    }

    // A copy of smallWorld whose documents are replaced by one alice-to-bob contract. As a member
    // initialiser it is ready before SetUp loads it into the emulator.
    kvportal::World world = []
    {
        kvportal::World made = smallWorld();
        made.documents = { contractFor("alice", "bob") };
        return made;
    }();
    kvportal::PortalEmulator emulator;
    std::shared_ptr<kvcomm::CommsManager> comms;
};

TEST_F(ProgramServicesTest, AnAddresseeAcceptsOpensAndSignsThroughTheProgramsServices)
{
    kvportal::WorldSeeder seeder(world, std::make_unique<kvportal::ServiceSeedRegistrar>(world, comms));
    // seed("") must report the single contract as registered.
    ASSERT_EQ(seeder.seed(""), 1);

    const auto bob = std::make_shared<kvportal::SoftwareHolder>(world, "bob");
    kvservice::IncomingDocumentStore incoming(bob, comms);
    kvservice::AvailableDocumentStore available(bob, comms);
    // The seeded contract must be the only document waiting for Bob before he answers it.
    const auto listed = incoming.listDocuments();
    ASSERT_EQ(listed.size(), 1u);
    const std::u16string name = listed.front().getName();
    std::string notice;
    EXPECT_TRUE(incoming.getDeliveryNotice(notice, name));
    EXPECT_EQ(incoming.getDocumentCount(), 1);
    EXPECT_TRUE(incoming.documentExists(name));

    // Accepting takes the copy out of the incoming store, so the count drops from 1 to 0, and the
    // available store then serves it under the same name.
    incoming.acceptDocument(kvportal::ModelRobotActions::answer("ACCEPT", kvutils::toUtf8(name)));
    EXPECT_EQ(incoming.getDocumentCount(), 0);
    kvservice::SignerSupportService signer(bob, comms);
    std::string content;
    bool tokenFetched = false;
    bool invited = false;
    bool lastSignatory = false;
    bool preparing = false;
    std::u16string tokenText;
    // openDocument fills its out-parameters. For this contractor copy, the token must be fetched,
    // the invitation found, and the content be the seed's PDF bytes unchanged.
    const std::string opened = signer.openDocument(available.getDocument(name), content, tokenFetched, invited,
                                                   lastSignatory, preparing, tokenText);
    EXPECT_TRUE(tokenFetched);
    EXPECT_TRUE(invited);
    EXPECT_EQ(content, "%PDF-1.4 the terms");

    bool changed = false;
    // Signing the main document with consent on content completes Bob's only invitation, and the
    // portal must then record status 4 for document 0.
    signer.signMainDocument(opened, content, u"consent on content", 0, changed, u"", u"", u"", u"");
    EXPECT_TRUE(changed);
    EXPECT_EQ(documentStatus(0), 4);

    // The sender's side: store 1 no longer holds the copy, the trailer read falls back on store 3.
    const auto alice = std::make_shared<kvportal::SoftwareHolder>(world, "alice");
    kvservice::AvailableDocumentStore aliceStore(alice, comms);
    const kvportal::PortalState state = emulator.snapshot();
    // Alice's copy is copies[0] of the first registered document. Its name is taken from the
    // emulator's state, not from a listing through her stores.
    const std::u16string aliceCopy = kvutils::fromUtf8(state.documents[0].nameOf(state.documents[0].copies[0]));
    EXPECT_TRUE(aliceStore.getDeliveryNotice(notice, aliceCopy));
    EXPECT_TRUE(aliceStore.archiveDocument(aliceCopy));
}

TEST_F(ProgramServicesTest, RobotsAnswerThroughTheProgramsServices)
{
    kvportal::World robotWorld = world;
    robotWorld.documents = { contractFor("alice", "carol") };
    kvportal::WorldSeeder seeder(robotWorld, std::make_unique<kvportal::ServiceSeedRegistrar>(robotWorld, comms));
    ASSERT_EQ(seeder.seed(""), 1);
    kvportal::RobotRunner robots(robotWorld, std::make_unique<kvportal::ServiceRobotActions>(robotWorld, comms),
                                 std::chrono::milliseconds(100));
    robots.start();
    // Polls up to 300 times at 100 ms, about 30 seconds, until the robots carry the document to
    // status 4. The robots are then stopped whatever the outcome.
    for (int attempt = 0; attempt < 300 && documentStatus(0) != 4; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    robots.stop();
    EXPECT_EQ(documentStatus(0), 4);
    // Carol is the only addressee and holds the only invitation, so exactly one robot run must
    // have finished.
    EXPECT_EQ(robots.finishedCount(), 1);
}

#endif

} // namespace
