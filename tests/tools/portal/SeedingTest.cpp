// Seeding a world's documents and the robots that answer for their persons, against a running emulator.

#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "tools/portal/RobotRunner.h"
#include "tools/portal/WorldSeeder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace portaltest;
namespace fs = std::filesystem;

namespace
{
kvportal::World seededWorld()
{
    kvportal::World world = smallWorld();
    kvportal::SeedDocument contract;
    contract.subject = "Service contract 2027";
    contract.reference = "AD-2027-001";
    contract.from = "alice";
    contract.to = { { "bob", 5, "Contractor" } };
    contract.content = "%PDF-1.4 not really a PDF";
    contract.senderSigns = true;
    kvportal::SeedDocument news;
    news.subject = "Newsletter: December";
    news.reference = "CP/17";
    news.from = "carol";
    news.to = { { "bob", 1, "" } };
    news.content = "Season's greetings";
    world.documents = { contract, news };
    return world;
}

class SeedingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavro-portal-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        emulator.loadWorld(world);
        ASSERT_GT(emulator.start(), 0);
    }
    void TearDown() override
    {
        emulator.stop();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    const kvportal::World world = seededWorld();
    kvportal::PortalEmulator emulator;
    std::string home;
};

TEST_F(SeedingTest, EachSenderRegistersItsDocumentAndKeepsTheRegisteredFile)
{
    kvportal::WorldSeeder seeder(world, std::make_unique<kvportal::ModelSeedRegistrar>(world, emulator.baseUrl()));
    EXPECT_EQ(seeder.seed(home), 2);
    const kvportal::PortalState state = emulator.snapshot();
    ASSERT_EQ(state.documents.size(), 2u);
    EXPECT_EQ(state.storeContents(state.accountByUserId(state.documents[0].copies[1].holder)->userId, 0).size(), 2u);

    EXPECT_EQ(kvportal::WorldSeeder::fileNameOf(world.documents[1]), "CP_17_Newsletter_ December.kvx");
    const std::string file = home + "/alice/AD-2027-001_Service contract 2027.kvx";
    kvdoc::Tarnil registered;
    registered.setValueBytes(readWhole(file));
    EXPECT_TRUE(registered.contains("Doc%Journal"));
    EXPECT_TRUE(registered.contains("Doc%RegisteredDeliveryNotice"));
    EXPECT_TRUE(registered.contains("Local%Journal"));
    const auto& order = registered.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    EXPECT_EQ(kvutils::toUtf8(order.getText("PreSubmissionUID")), kvportal::WorldSeeder::preSubmissionUidOf(file));
    EXPECT_EQ(state.documents[0].preSubmissionUid, kvportal::WorldSeeder::preSubmissionUidOf(file));
    EXPECT_TRUE(fs::exists(home + "/carol/CP_17_Newsletter_ December.kvx"));
}

TEST_F(SeedingTest, RobotsAcceptOpenAndSignForTheirPersons)
{
    kvportal::World robotWorld = world;
    robotWorld.documents.clear();
    kvportal::RobotRunner robots(robotWorld,
                                 std::make_unique<kvportal::ModelRobotActions>(robotWorld, emulator.baseUrl()),
                                 std::chrono::milliseconds(100));
    robots.start();

    kvportal::SoftwareHolder alice(world, "alice");
    kvportal::HolderDocuments documents(alice);
    std::string document = documents.create("contract text", "Subject", "REF", "C01-contract", true, "");
    document = documents.addAddressees(document, world, { { "carol", 5, "Contractor" } });
    document = documents.signLocally(document, "contract text", "consent on content");
    document = documents.seal(document, "REF");
    const HttpReply sent = httpRequest(emulator.baseUrl() + "/account/uid/" + world.person("alice")->bannerText() +
                                           "/tarnil/psid/" + kvportal::HolderDocuments::preSubmissionUid(document),
                                       kvportal::HolderDocuments::transmissionBody(document));
    ASSERT_EQ(sent.status, 200) << sent.body;

    int status = 0;
    for (int attempt = 0; attempt < 300 && status != 4; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const kvportal::PortalState state = emulator.snapshot();
        status = state.documents.front().status;
    }
    robots.stop();
    EXPECT_EQ(status, 4);
    const kvportal::PortalState state = emulator.snapshot();
    EXPECT_EQ(state.documents.front().copies[1].status, 4);
    EXPECT_EQ(state.documents.front().signatures.size(), 1u);
    EXPECT_EQ(robots.finishedCount(), 1);
}

} // namespace
