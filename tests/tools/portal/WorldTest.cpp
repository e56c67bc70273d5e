// The world generator: persons, banners, accounts and cards, the world directory on disk, and the
// cards served by the emulated card kit, which must agree with the world the emulator serves.

#include "PortalTestSupport.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/AuthenticationService.h"
#include "security/card/CardManager.h"
#include "tools/portal/DirectoryText.h"
#include "tools/portal/SealedDocumentCheck.h"
#include "tools/portal/WorldDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace portaltest;
namespace fs = std::filesystem;

namespace
{
struct DemoPerson
{
    const char* id;
    const char* userId;
    const char* banner;
    bool card;
};

const std::vector<DemoPerson> demoPersons {
    { "alice", "8.0.0.0.1", "FEA0:0000:0000:00FA:0200:0000:0100:0000", true },
    { "bob", "8.0.0.0.2", "FEA0:0000:0000:00FA:0200:0000:0200:0000", true },
    { "carol", "8.0.0.0.3", "FEA0:0000:0000:00FA:0200:0000:0300:0000", true },
    { "acme", "8.0.0.0.9", "FEA0:0000:0000:00FA:0200:0000:0900:0000", false },
};

mode_t permissions(const std::string& path)
{
    struct stat status
    {
    };
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/kavro-portal-world-XXXXXX";
        path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};
} // namespace

TEST(WorldTest, TheSmallWorldHasTheDemoPersonsBannersAndAccounts)
{
    const kvportal::World& world = smallWorld();
    ASSERT_EQ(world.persons.size(), demoPersons.size());
    ASSERT_EQ(world.groups.size(), 1u);
    EXPECT_EQ(world.groups.front().commonName, "KAVRO DEMO AUTHENTICATION GROUP");
    for (const DemoPerson& expected : demoPersons)
    {
        SCOPED_TRACE(expected.id);
        const kvportal::WorldPerson* person = world.person(expected.id);
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->bannerText(), expected.banner);
        EXPECT_EQ(kvutils::toUtf8(kvutils::bannerUserIdText(person->bannerBytes)), expected.userId);
        // Standalone ids: the card reports the plain dotted id.
        EXPECT_EQ(kvutils::toUtf8(kvutils::normalizeUserId(kvutils::fromUtf8(expected.banner))), expected.userId);
        EXPECT_EQ(person->card, expected.card);
        EXPECT_EQ(person->privateKeyPem().empty(), !expected.card);
        if (expected.card)
        {
            EXPECT_EQ(kvportal::SealedDocumentCheck::certificateCommonName(person->certificateDer), expected.banner);
            EXPECT_TRUE(
                kvportal::SealedDocumentCheck::certificateCarriesKey(person->certificateDer, person->publicKeyPem));
        }
    }
    EXPECT_TRUE(world.person("carol")->robot);
    EXPECT_TRUE(world.person("bob")->defaultHolder);
}

TEST(WorldTest, TheCardKitServesCardsThatAgreeWithTheWorld)
{
    unsetenv(kvcardkit::EmulatedReaders::imageVariable);
    auto& readers = kvcardkit::EmulatedReaders::instance();
    for (const char* id : { "alice", "bob", "carol" })
    {
        SCOPED_TRACE(id);
        const kvportal::WorldPerson& person = *smallWorld().person(id);
        readers.clear();
        const std::uint64_t reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName, 1);
        ASSERT_TRUE(readers.insertCard(reader, person.cardImage));
        auto service = std::make_shared<kvservice::AuthenticationService>(std::make_shared<kvcard::CardManager>());
        const kvinterfaces::KavroUser user = service->getCurrentUser();
        EXPECT_EQ(kvutils::toUtf8(user.getUserId()), person.userId);
        EXPECT_EQ(kvutils::toUtf8(user.getAddress()), person.bannerText());
        EXPECT_EQ(service->getCurrentPerson(0).getBanner(), person.bannerBytes);
        const std::string certificate = service->getUserCertificate();
        EXPECT_EQ(kvportal::SealedDocumentCheck::certificateCommonName(certificate), person.bannerText());
        EXPECT_TRUE(kvportal::SealedDocumentCheck::certificateCarriesKey(certificate, person.publicKeyPem));
        EXPECT_EQ(service->getCapacityCertificate(0), smallWorld().groups.front().certificateDer);

        // The software holder answers as the card does.
        kvportal::SoftwareHolder software(smallWorld(), id);
        EXPECT_EQ(software.getCurrentUser().getUserId(), user.getUserId());
        EXPECT_EQ(software.getCurrentUser().getName(), user.getName());
        EXPECT_EQ(software.getCurrentUser().getAddress(), user.getAddress());
        EXPECT_EQ(software.getPublicKeyEncryption(0)->getOwnerUID(), service->getPublicKeyEncryption(0)->getOwnerUID());
        EXPECT_EQ(kvportal::SealedDocumentCheck::certificateCommonName(software.getUserCertificate()),
                  person.bannerText());
    }
    readers.clear();
}

TEST(WorldTest, AWorldDirectoryReadsBackAsItWasWritten)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    kvportal::World world = smallWorld();
    world.name = "written";
    kvportal::SeedDocument document;
    document.subject = "Report";
    document.reference = "R-1";
    document.from = "alice";
    document.to = { { "bob", 4, "" } };
    document.contentFile = "/somewhere/else/report.txt";
    document.content = "report text";
    world.documents.push_back(document);
    kvportal::WorldDirectory::write(world, folder.path, false);

    EXPECT_EQ(permissions(folder.path + "/group.key.pem"), 0600u);
    EXPECT_EQ(permissions(folder.path + "/cards/bob.card.json"), 0600u);
    EXPECT_FALSE(fs::exists(folder.path + "/cards/acme.card.json"));
    EXPECT_TRUE(fs::is_directory(folder.path + "/home/carol"));
    EXPECT_TRUE(fs::is_directory(folder.path + "/state"));
    EXPECT_EQ(readWhole(folder.path + "/content/report.txt"), "report text");
    EXPECT_EQ(readWhole(folder.path + "/world.json").find("privateKey"), std::string::npos);

    const kvportal::World read = kvportal::WorldDirectory::read(folder.path);
    EXPECT_EQ(read.name, "written");
    ASSERT_EQ(read.persons.size(), world.persons.size());
    for (std::size_t index = 0; index < read.persons.size(); ++index)
    {
        EXPECT_EQ(read.persons[index].bannerBytes, world.persons[index].bannerBytes);
        EXPECT_EQ(read.persons[index].certificateDer, world.persons[index].certificateDer);
        EXPECT_EQ(read.persons[index].privateKeyPem(), world.persons[index].privateKeyPem());
        EXPECT_EQ(read.persons[index].serialNumber, world.persons[index].serialNumber);
    }
    EXPECT_EQ(read.groups.front().privateKeyPem, world.groups.front().privateKeyPem);
    ASSERT_EQ(read.documents.size(), 1u);
    EXPECT_EQ(read.documents.front().content, "report text");
    EXPECT_EQ(kvportal::directoryText(read), kvportal::directoryText(world));

    EXPECT_THROW(kvportal::WorldDirectory::write(world, folder.path, false), std::runtime_error);
    EXPECT_NO_THROW(kvportal::WorldDirectory::write(world, folder.path, true));
    fs::remove(folder.path + "/cards/bob.card.json");
    EXPECT_THROW(kvportal::WorldDirectory::read(folder.path), std::runtime_error);
}

TEST(WorldTest, TheDemoWorldFileReadsAndBadWorldFilesAreRefused)
{
    const std::string demo = readWhole(std::string(KAVRO_PORTAL_DEMO_DIR) + "/world.json");
    const kvportal::WorldSpec spec = kvportal::WorldSpec::fromJson(demo, KAVRO_PORTAL_DEMO_DIR);
    EXPECT_EQ(spec.name, "demo");
    ASSERT_EQ(spec.persons.size(), 5u);
    ASSERT_EQ(spec.documents.size(), 4u);
    // A holder whose user id is not standalone: the card reports it behind the banner's prefix.
    EXPECT_EQ(spec.persons[4].userId, "0.0.0.0.5");
    EXPECT_TRUE(spec.persons[4].card);
    EXPECT_EQ(spec.documents[3].to.front().involvement, 5);
    EXPECT_EQ(spec.documents[0].content.compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(spec.documents[0].to.front().involvement, 5);
    EXPECT_FALSE(spec.documents[2].senderSigns);
    EXPECT_EQ(spec.persons[3].type, 1);
    EXPECT_FALSE(spec.persons[3].card);

    const std::vector<std::pair<const char*, std::string>> bad {
        { "not JSON", "{" },
        { "no persons", "{}" },
        { "two persons with one id",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "8.0.0.0.1"},
                           {"id": "a", "firstName": "B", "surname": "B", "userId": "8.0.0.0.2"}]})" },
        { "two persons with one user id",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "8.0.0.0.1"},
                           {"id": "b", "firstName": "B", "surname": "B", "userId": "8.0.0.0.1"}]})" },
        { "a user id that is no dotted id",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "eight"}]})" },
        { "a moral person with a card",
          R"({"persons": [{"id": "a", "type": "moral", "name": "A", "userId": "8.0.0.0.1", "card": true}]})" },
        { "a document from nobody",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "8.0.0.0.1"}],
              "documents": [{"subject": "S", "reference": "R", "from": "z", "to": [], "contentText": "x"}]})" },
        { "an involvement out of range",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "8.0.0.0.1"}],
              "documents": [{"subject": "S", "reference": "R", "from": "a", "to": [{"person": "a", "involvement": 9}], "contentText": "x"}]})" },
        { "a document without content",
          R"({"persons": [{"id": "a", "firstName": "A", "surname": "A", "userId": "8.0.0.0.1"}],
              "documents": [{"subject": "S", "reference": "R", "from": "a", "to": []}]})" },
    };
    for (const auto& entry : bad)
        EXPECT_THROW(kvportal::WorldSpec::fromJson(entry.second, "/nowhere"), std::invalid_argument) << entry.first;
}
