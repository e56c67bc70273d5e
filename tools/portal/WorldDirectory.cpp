#include "tools/portal/WorldDirectory.h"

#include "tools/portal/WholeFiles.h"

#include "model/base/BinaryFile.h"
#include "model/base/ByteCodecs.h"
#include "platform/cardkit/RsaKey.h"
#include "tools/portal/TlsIdentity.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvportal
{
namespace
{
using Json = nlohmann::json;
namespace fs = std::filesystem;

const char* const worldFile = "world.json";
const char* const lockFile = "world.lock.json";
const char* const groupKeyFile = "group.key.pem";
const char* const groupCertificateFile = "group.cert.der";

void makeDirectory(const fs::path& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        throw std::runtime_error("cannot make " + path.string() + ": " + error.message());
}
} // namespace

WorldSpec WorldDirectory::specOf(const World& world)
{
    WorldSpec spec;
    spec.name = world.name;
    spec.partition = world.partition;
    spec.community = world.community;
    if (!world.groups.empty())
        spec.groupCommonName = world.groups.front().commonName;
    spec.persons = world.persons;
    for (WorldPerson& person : spec.persons)
    {
        person.bannerBytes.clear();
        person.serialNumber.clear();
        person.certificateDer.clear();
        person.publicKeyPem.clear();
        person.cardImage = kvcardkit::CardImage();
    }
    spec.documents = world.documents;
    return spec;
}

void WorldDirectory::write(const World& world, const std::string& directory, bool force)
{
    const fs::path root(directory);
    std::error_code error;
    if (!force && fs::exists(root / worldFile, error))
        throw std::runtime_error("a world exists in " + directory + " already (use --force to replace it)");
    if (world.groups.empty())
        throw std::runtime_error("the world has no authentication group");
    makeDirectory(root / "cards");
    makeDirectory(root / "content");
    makeDirectory(root / "state");

    WorldSpec spec = specOf(world);
    for (SeedDocument& document : spec.documents)
    {
        if (document.contentFile.empty())
            continue;
        // Only the file's own name is kept: the world folder holds its content.
        const std::string name = "content/" + fs::path(document.contentFile).filename().string();
        writeFile(root / name, document.content);
        document.contentFile = name;
    }

    // For serve --tls: a CA of the world's own and a server certificate for 127.0.0.1 it issued.
    makeDirectory(root / "tls");
    const TlsIdentity tls = TlsIdentity::make();
    writeFile(root / "tls" / "ca.cert.pem", tls.caCertificatePem);
    writeFile(root / "tls" / "ca.key.pem", tls.caKeyPem, mode_t(0600));
    writeFile(root / "tls" / "server.cert.pem", tls.serverChainPem);
    writeFile(root / "tls" / "server.key.pem", tls.serverKeyPem, mode_t(0600));

    const GroupKey& group = world.groups.front();
    writeFile(root / groupKeyFile, group.privateKeyPem, mode_t(0600));
    writeFile(root / groupCertificateFile, group.certificateDer);

    Json persons = Json::array();
    for (const WorldPerson& person : world.persons)
    {
        Json entry = { { "id", person.id }, { "banner", person.bannerText() }, { "userId", person.userId } };
        if (person.card)
        {
            entry["serial"] = person.serialNumber;
            entry["certificate"] = kvutils::base64Encode(person.certificateDer);
            entry["publicKey"] = person.publicKeyPem;
            person.cardImage.save((root / "cards" / (person.id + ".card.json")).string());
            makeDirectory(root / "home" / person.id);
        }
        persons.push_back(entry);
    }
    const Json lock = { { "name", world.name },
                        { "partition", world.partition },
                        { "community", world.community },
                        { "group",
                          { { "commonName", group.commonName },
                            { "certificate", kvutils::base64Encode(group.certificateDer) } } },
                        { "persons", persons } };
    writeFile(root / lockFile, lock.dump(2) + "\n");
    // Last: a world.json means the rest is in place.
    writeFile(root / worldFile, spec.toJson());
}

World WorldDirectory::read(const std::string& directory)
{
    const fs::path root(directory);
    World world;
    try
    {
        const WorldSpec spec = WorldSpec::fromJson(readFile(root / worldFile), directory);
        const Json lock = Json::parse(readFile(root / lockFile));
        world.name = spec.name;
        world.partition = spec.partition;
        world.community = spec.community;
        world.documents = spec.documents;
        GroupKey group;
        group.commonName = lock.at("group").at("commonName").get<std::string>();
        group.certificateDer = readFile(root / groupCertificateFile);
        group.privateKeyPem = readFile(root / groupKeyFile);
        if (!kvcardkit::RsaKey::fromPrivatePem(group.privateKeyPem).valid())
            throw std::runtime_error("the group key cannot be read");
        world.groups.push_back(group);

        for (WorldPerson person : spec.persons)
        {
            person.bannerBytes = bannerOf(person);
            const Json* entry = nullptr;
            for (const Json& candidate : lock.at("persons"))
            {
                if (candidate.at("id").get<std::string>() == person.id)
                    entry = &candidate;
            }
            if (entry == nullptr || entry->at("banner").get<std::string>() != person.bannerText())
                throw std::runtime_error("person '" + person.id + "' is not in the lock file as world.json has it");
            if (person.card)
            {
                person.serialNumber = entry->at("serial").get<std::string>();
                person.certificateDer = kvutils::base64Decode(entry->at("certificate").get<std::string>());
                person.publicKeyPem = entry->at("publicKey").get<std::string>();
                person.cardImage = kvcardkit::CardImage::load((root / "cards" / (person.id + ".card.json")).string());
                const kvcardkit::RsaKey key = kvcardkit::RsaKey::fromPrivatePem(person.privateKeyPem());
                if (!key.valid() || key.publicPem() != person.publicKeyPem)
                    throw std::runtime_error("the card of '" + person.id + "' does not hold the account's key");
            }
            world.persons.push_back(person);
        }
    }
    catch (const Json::exception& error)
    {
        throw std::runtime_error(std::string("the world in ") + directory + " cannot be read: " + error.what());
    }
    catch (const std::invalid_argument& error)
    {
        throw std::runtime_error(std::string("the world in ") + directory + " cannot be read: " + error.what());
    }
    catch (const kvcardkit::CardImageError& error)
    {
        throw std::runtime_error(std::string("a card in ") + directory + " cannot be read: " + error.what());
    }
    return world;
}
} // namespace kvportal
