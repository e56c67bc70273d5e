#pragma once

#include "platform/cardkit/CardImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvportal
{
/**
    One person of a world: the directory record and, when the person has a
    card, the account's key material. Texts are UTF-8. A moral person keeps
    its name in surname and its judicial form in suffix, as the directory
    does.
*/
struct WorldPerson
{
    std::string id;
    /** 2 natural person, 1 moral person (the directory's TYPE). */
    int type = 2;
    std::string civility;
    std::string firstName;
    std::string surname;
    std::string suffix;
    std::string alias;
    std::string function;
    std::string division;
    std::string forWhom;
    /** Dotted user id; a first number of 8 and up makes it standalone. */
    std::string userId;
    std::string prefix = "FEA0:0000";
    std::uint32_t countryCode = 250;
    std::uint32_t cp = 0;
    /** A card, and so an account; without one the person is only in the directory. */
    bool card = true;
    /** The command line's robots act for this person. */
    bool robot = false;
    /** The holder run.sh starts the program as. */
    bool defaultHolder = false;

    // Made by World::generate, or read back from a world directory.
    std::string bannerBytes;
    std::string serialNumber;
    /** Self-issued, unsigned, CN = banner text: the card's own form. */
    std::string certificateDer;
    std::string publicKeyPem;
    /** The card (private key included) of a person with a card. */
    kvcardkit::CardImage cardImage;

    std::string bannerText() const;
    std::string privateKeyPem() const;
};

/** An authentication group: its certificate (on every card under data-store key 0) and private key. */
struct GroupKey
{
    std::string commonName;
    std::string certificateDer;
    std::string privateKeyPem;
};

/** One addressee of a seed document. */
struct SeedAddressee
{
    std::string person;
    int involvement = 1;
    /** The contractor's role; "Contractor" when empty. */
    std::string role;
};

/** A document the emulator registers at the first start of a world. */
struct SeedDocument
{
    std::string subject;
    std::string reference;
    std::string documentType = "C01-contract";
    std::string from;
    std::vector<SeedAddressee> to;
    /** The content: the bytes of a file (read when the world is made) or a text. */
    std::string contentFile;
    std::string content;
    bool senderSigns = false;
};

/** What a world is made from: persons and seed documents, no keys. */
struct WorldSpec
{
    std::string name = "small";
    std::string partition = "EMU1";
    std::string community = "kavro";
    std::string groupCommonName = "KAVRO DEMO AUTHENTICATION GROUP";
    std::vector<WorldPerson> persons;
    std::vector<SeedDocument> documents;

    /**
        Reads a world file (world.json). Content files are read relative to
        baseDirectory. Throws std::invalid_argument naming what is wrong.
    */
    static WorldSpec fromJson(const std::string& text, const std::string& baseDirectory);
    std::string toJson() const;
};

/**
    Everything the emulator serves from: the directory's persons, the
    accounts (persons with a card), the authentication groups, the partition
    and community names and the seed documents.
*/
class World
{
public:
    std::string name;
    std::string partition = "EMU1";
    std::string community = "kavro";
    std::vector<GroupKey> groups;
    std::vector<WorldPerson> persons;
    std::vector<SeedDocument> documents;

    /**
        Makes the keys in memory: one RSA-1024 group key with its certificate,
        and for each person with a card a card made by the image maker (a new
        RSA-1024 key, the group certificate under data-store key 0, an
        enrolled fingerprint presented after 1.5 s). Throws
        std::invalid_argument for a spec that cannot be made.
    */
    static World generate(const WorldSpec& spec);

    /** The person with the id, or null. */
    const WorldPerson* person(const std::string& id) const;
};

/** The demo's four persons (alice, bob, carol with cards; acme in the directory only), no documents. */
WorldSpec smallWorld();

/** The 16 banner bytes of a person: prefix, country code, user id and CP. Throws std::invalid_argument. */
std::string bannerOf(const WorldPerson& person);
} // namespace kvportal
