#include "tools/portal/World.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "tools/kavro-card/CardImageMaker.h"
#include "tools/kavro-card/GroupIdentity.h"
#include "tools/portal/HolderCertificate.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace kvportal
{
namespace
{
using Json = nlohmann::json;

const char* const dottedUserIdPattern = "\\d{1,3}(\\.\\d{1,3}){4}";

// The emulated reader presents the enrolled finger after 1.5 s, so a person sees the window at work.
constexpr int fingerDelayMilliseconds = 1500;

std::string textField(const Json& object, const char* key, const std::string& fallback = std::string())
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_string())
        throw std::invalid_argument(std::string("'") + key + "' must be a text");
    return found->get<std::string>();
}

bool flagField(const Json& object, const char* key, bool fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_boolean())
        throw std::invalid_argument(std::string("'") + key + "' must be true or false");
    return found->get<bool>();
}

std::uint32_t numberField(const Json& object, const char* key, std::uint32_t fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_number_unsigned())
        throw std::invalid_argument(std::string("'") + key + "' must be a whole number");
    return found->get<std::uint32_t>();
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument("the content file '" + path + "' cannot be read");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

WorldPerson personFromJson(const Json& object)
{
    if (!object.is_object())
        throw std::invalid_argument("every person must be an object");
    WorldPerson person;
    person.id = textField(object, "id");
    const std::string type = textField(object, "type", "natural");
    if (type != "natural" && type != "moral")
        throw std::invalid_argument("person '" + person.id + "': type must be natural or moral");
    person.type = type == "moral" ? 1 : 2;
    person.civility = textField(object, "civility");
    person.firstName = textField(object, "firstName");
    person.surname = textField(object, person.type == 1 ? "name" : "surname");
    person.suffix = textField(object, person.type == 1 ? "judicialForm" : "suffix");
    person.alias = textField(object, "alias");
    person.function = textField(object, "function");
    person.division = textField(object, "division");
    person.forWhom = textField(object, "for");
    person.userId = textField(object, "userId");
    person.prefix = textField(object, "prefix", person.prefix);
    person.countryCode = numberField(object, "country", person.countryCode);
    person.cp = numberField(object, "cp", person.cp);
    person.card = flagField(object, "card", person.type == 2);
    person.robot = flagField(object, "robot", false);
    person.defaultHolder = flagField(object, "defaultHolder", false);
    return person;
}

Json personToJson(const WorldPerson& person)
{
    Json object = Json::object();
    object["id"] = person.id;
    object["type"] = person.type == 1 ? "moral" : "natural";
    const auto put = [&object](const char* key, const std::string& value)
    {
        if (!value.empty())
            object[key] = value;
    };
    put("civility", person.civility);
    put("firstName", person.firstName);
    put(person.type == 1 ? "name" : "surname", person.surname);
    put(person.type == 1 ? "judicialForm" : "suffix", person.suffix);
    put("alias", person.alias);
    put("function", person.function);
    put("division", person.division);
    put("for", person.forWhom);
    object["userId"] = person.userId;
    object["prefix"] = person.prefix;
    object["country"] = person.countryCode;
    object["cp"] = person.cp;
    object["card"] = person.card;
    if (person.robot)
        object["robot"] = true;
    if (person.defaultHolder)
        object["defaultHolder"] = true;
    return object;
}

SeedDocument documentFromJson(const Json& object, const std::string& baseDirectory)
{
    if (!object.is_object())
        throw std::invalid_argument("every document must be an object");
    SeedDocument document;
    document.subject = textField(object, "subject");
    document.reference = textField(object, "reference");
    document.documentType = textField(object, "docType", document.documentType);
    document.from = textField(object, "from");
    document.senderSigns = flagField(object, "senderSigns", false);
    const auto to = object.find("to");
    if (to == object.end() || !to->is_array())
        throw std::invalid_argument("document '" + document.subject + "': 'to' must be a list");
    for (const Json& entry : *to)
    {
        if (!entry.is_object())
            throw std::invalid_argument("document '" + document.subject + "': every addressee must be an object");
        SeedAddressee addressee;
        addressee.person = textField(entry, "person");
        addressee.involvement = static_cast<int>(numberField(entry, "involvement", 1));
        addressee.role = textField(entry, "role");
        document.to.push_back(addressee);
    }
    document.contentFile = textField(object, "contentFile");
    document.content = textField(object, "contentText");
    if (!document.contentFile.empty())
    {
        const std::string path =
            document.contentFile[0] == '/' ? document.contentFile : baseDirectory + "/" + document.contentFile;
        document.content = readWholeFile(path);
    }
    if (document.content.empty())
        throw std::invalid_argument("document '" + document.subject + "' has no content");
    return document;
}

Json documentToJson(const SeedDocument& document)
{
    Json object = Json::object();
    object["subject"] = document.subject;
    object["reference"] = document.reference;
    object["docType"] = document.documentType;
    object["from"] = document.from;
    Json to = Json::array();
    for (const SeedAddressee& addressee : document.to)
    {
        Json entry = { { "person", addressee.person }, { "involvement", addressee.involvement } };
        if (!addressee.role.empty())
            entry["role"] = addressee.role;
        to.push_back(entry);
    }
    object["to"] = to;
    if (!document.contentFile.empty())
        object["contentFile"] = document.contentFile;
    else
        object["contentText"] = document.content;
    object["senderSigns"] = document.senderSigns;
    return object;
}

std::uint32_t prefixValue(const std::string& prefix)
{
    const std::string bytes = kvutils::hexDecode(prefix);
    if (prefix.size() != 9 || prefix[4] != ':' || bytes.size() != 4)
        throw std::invalid_argument("the prefix '" + prefix + "' is not of the form XXXX:XXXX");
    std::uint32_t value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

void checkSpec(const WorldSpec& spec)
{
    std::set<std::string> ids;
    std::set<std::uint64_t> userIds;
    for (const WorldPerson& person : spec.persons)
    {
        if (person.id.empty() || !ids.insert(person.id).second)
            throw std::invalid_argument("every person needs an id of its own ('" + person.id + "')");
        kvutils::Banner banner;
        banner.assign(bannerOf(person));
        if (!userIds.insert(banner.getUserId()).second)
            throw std::invalid_argument("person '" + person.id + "' shares its user id with another");
        if (person.card && person.type != 2)
            throw std::invalid_argument("person '" + person.id + "': only a natural person can hold a card");
    }
    for (const SeedDocument& document : spec.documents)
    {
        if (ids.count(document.from) == 0)
            throw std::invalid_argument("document '" + document.subject + "' is sent by an unknown person");
        for (const SeedAddressee& addressee : document.to)
        {
            if (ids.count(addressee.person) == 0)
                throw std::invalid_argument("document '" + document.subject + "' goes to an unknown person");
            if (addressee.involvement < 0 || addressee.involvement > 7)
                throw std::invalid_argument("document '" + document.subject + "': involvement must be 0 to 7");
        }
    }
}
} // namespace

std::string WorldPerson::bannerText() const
{
    kvutils::Banner banner;
    banner.assign(bannerBytes);
    return kvutils::formatBanner(banner);
}

std::string WorldPerson::privateKeyPem() const
{
    const kvcardkit::CardKey* key = cardImage.key(1);
    return key == nullptr ? std::string() : key->privateKeyPem;
}

std::string bannerOf(const WorldPerson& person)
{
    if (!kvutils::matchesWhole(person.userId, dottedUserIdPattern))
        throw std::invalid_argument("person '" + person.id + "' needs a dotted user id a.b.c.d.e");
    std::uint64_t userId = 0;
    try
    {
        userId = kvutils::parseUserId(person.userId);
    }
    catch (const std::out_of_range&)
    {
    }
    if (userId == 0)
        throw std::invalid_argument("person '" + person.id + "' needs a user id other than 0.0.0.0.0");
    if (person.cp > 0xFFFFFF)
        throw std::invalid_argument("person '" + person.id + "': CP is above 16777215");
    kvutils::Banner banner;
    banner.pack(prefixValue(person.prefix), person.countryCode, userId, person.cp);
    return banner.toBytes();
}

WorldSpec WorldSpec::fromJson(const std::string& text, const std::string& baseDirectory)
{
    Json root;
    try
    {
        root = Json::parse(text);
    }
    catch (const Json::exception& error)
    {
        throw std::invalid_argument(std::string("the world file is not JSON: ") + error.what());
    }
    if (!root.is_object())
        throw std::invalid_argument("the world file must hold an object");
    WorldSpec spec;
    spec.name = textField(root, "name", spec.name);
    spec.partition = textField(root, "partition", spec.partition);
    spec.community = textField(root, "community", spec.community);
    spec.groupCommonName = textField(root, "groupCommonName", spec.groupCommonName);
    const auto persons = root.find("persons");
    if (persons == root.end() || !persons->is_array())
        throw std::invalid_argument("the world file needs a list of persons");
    for (const Json& person : *persons)
        spec.persons.push_back(personFromJson(person));
    const auto documents = root.find("documents");
    if (documents != root.end())
    {
        if (!documents->is_array())
            throw std::invalid_argument("'documents' must be a list");
        for (const Json& document : *documents)
            spec.documents.push_back(documentFromJson(document, baseDirectory));
    }
    checkSpec(spec);
    return spec;
}

std::string WorldSpec::toJson() const
{
    Json root = Json::object();
    root["name"] = name;
    root["partition"] = partition;
    root["community"] = community;
    root["groupCommonName"] = groupCommonName;
    Json personList = Json::array();
    for (const WorldPerson& person : persons)
        personList.push_back(personToJson(person));
    root["persons"] = personList;
    Json documentList = Json::array();
    for (const SeedDocument& document : documents)
        documentList.push_back(documentToJson(document));
    root["documents"] = documentList;
    return root.dump(2) + "\n";
}

World World::generate(const WorldSpec& spec)
{
    checkSpec(spec);
    World world;
    world.name = spec.name;
    world.partition = spec.partition;
    world.community = spec.community;
    world.documents = spec.documents;

    const kvcardkit::GroupIdentity group = kvcardkit::GroupIdentity::make(spec.groupCommonName);
    world.groups.push_back(GroupKey { group.commonName(), group.certificateDer(), group.privateKeyPem() });

    const std::time_t now = std::time(nullptr);
    for (WorldPerson person : spec.persons)
    {
        person.bannerBytes = bannerOf(person);
        if (person.card)
        {
            kvcardkit::HolderDetails holder;
            holder.civility = person.civility;
            holder.firstName = person.firstName;
            holder.surname = person.surname;
            holder.suffix = person.suffix;
            holder.alias = person.alias;
            holder.userId = person.userId;
            holder.prefix = person.prefix;
            holder.countryCode = person.countryCode;
            holder.cp = person.cp;
            kvcardkit::CardOptions options;
            options.reader.finger = kvcardkit::PresentedFinger::enrolled;
            options.reader.afterMilliseconds = fingerDelayMilliseconds;
            const kvcardkit::MadeCard made = kvcardkit::CardImageMaker::make(holder, group, options);
            if (made.bannerText != person.bannerText())
                throw std::invalid_argument("person '" + person.id + "': the card's banner is " + made.bannerText);
            person.serialNumber = made.serialNumber;
            person.publicKeyPem = made.publicKeyPem;
            person.cardImage = made.image;
            person.certificateDer =
                holderCertificate(person.publicKeyPem, person.serialNumber, person.bannerText(), now);
        }
        world.persons.push_back(person);
    }
    return world;
}

const WorldPerson* World::person(const std::string& id) const
{
    for (const WorldPerson& candidate : persons)
    {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

WorldSpec smallWorld()
{
    WorldSpec spec;
    WorldPerson alice;
    alice.id = "alice";
    alice.civility = "Mrs";
    alice.firstName = "Alice";
    alice.surname = "Durand";
    alice.function = "Sales manager";
    alice.forWhom = "Durand Conseil";
    alice.userId = "8.0.0.0.1";

    WorldPerson bob;
    bob.id = "bob";
    bob.civility = "Mr";
    bob.firstName = "Bob";
    bob.surname = "Martin";
    bob.userId = "8.0.0.0.2";
    bob.defaultHolder = true;

    WorldPerson carol;
    carol.id = "carol";
    carol.civility = "Ms";
    carol.firstName = "Carol";
    carol.surname = "Petit";
    carol.userId = "8.0.0.0.3";
    carol.robot = true;

    WorldPerson acme;
    acme.id = "acme";
    acme.type = 1;
    acme.surname = "ACME Logistics";
    acme.suffix = "SA";
    acme.userId = "8.0.0.0.9";
    acme.card = false;

    spec.persons = { alice, bob, carol, acme };
    return spec;
}
} // namespace kvportal
