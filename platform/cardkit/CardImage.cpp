/*
 * Converts a CardImage to and from a versioned JSON text and maintains its file tree. fromJson
 * parses the text, and fromParsedJson checks the header, reads the optional sections and builds
 * the tree through FileReader, turning problems into CardImageError. toJson writes the sections
 * back, choosing text or hex for each EF so the bytes round-trip. The tree is a master DF holding
 * child files by value, searched by path with find and grown with ensureDirectory and putFile.
 * load and save wrap the JSON text with reading a file and replacing one whole.
 */
#include "platform/cardkit/CardImage.h"

#include "model/base/BinaryFile.h"
#include "platform/cardkit/HexText.h"
#include "platform/cardkit/RsaKey.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace kvcardkit
{
namespace
{
using Json = nlohmann::ordered_json;

const char* const formatName = "tarnil card image";
constexpr int formatVersion = 1;
// Caps the number of files in the whole tree, counted by FileReader across its recursion.
constexpr std::size_t maxFileCount = 4096;
// Upper bounds for the reader's afterPolls and afterMilliseconds.
constexpr int maxPolls = 1000000;
constexpr int maxMilliseconds = 3600000;

// A default T=0 answer to reset: TA1 TB1 TC1, no TD1 (so T=0 only), 15 historical bytes.
const char* const defaultAnswerToReset = "3B 7F 96 00 00 80 31 80 65 B0 85 05 00 11 12 0F FF 82 90 00";

// Prefixes the message so errors raised here name the card image.
[[noreturn]] void fail(const std::string& what)
{
    throw CardImageError("card image: " + what);
}

// A required member; its absence fails with the member's name.
const Json& member(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end())
        fail(std::string("missing \"") + name + "\"");
    return *found;
}

std::string stringValue(const Json& value, const char* what)
{
    if (!value.is_string())
        fail(std::string(what) + " must be a string");
    return value.get<std::string>();
}

// Reads through long long so a large number is range-checked instead of wrapping in int; 1.5 or
// "3" fail as non-integers.
int intValue(const Json& value, const char* what, int minimum, int maximum)
{
    if (!value.is_number_integer())
        fail(std::string(what) + " must be an integer");
    const long long number = value.get<long long>();
    if (number < minimum || number > maximum)
        fail(std::string(what) + " is out of range");
    return static_cast<int>(number);
}

std::string hexValue(const Json& value, const char* what)
{
    std::string bytes;
    if (!fromHexText(stringValue(value, what), bytes))
        fail(std::string(what) + " is not hexadecimal");
    return bytes;
}

// Two bytes, high first, as hex text; the counterpart of fileIdValue.
std::string fileIdText(uint16_t id)
{
    return toHexText(std::string { static_cast<char>(id >> 8), static_cast<char>(id & 0xFF) });
}

uint16_t fileIdValue(const Json& value)
{
    const std::string bytes = hexValue(value, "a file id");
    // An id must be exactly two bytes.
    if (bytes.size() != 2)
        fail("a file id must have four hexadecimal digits");
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
}

// Text that JSON can carry as it stands and people can read: valid UTF-8 with
// no control characters but TAB, CR and LF.
bool isReadableText(const std::string& bytes)
{
    std::size_t position = 0;
    while (position < bytes.size())
    {
        const auto lead = static_cast<uint8_t>(bytes[position]);
        std::size_t length = 0;
        uint32_t value = 0;
        if (lead < 0x80)
        {
            if (lead < 0x20 && lead != '\t' && lead != '\r' && lead != '\n')
                return false;
            if (lead == 0x7F)
                return false;
            ++position;
            continue;
        }
        // Lead bytes C2 to DF start two-byte sequences (C0 and C1 could only encode overlong
        // forms), E0 to EF three, F0 to F4 four; 80 to BF and F5 upward are rejected.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 1;
            value = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 2;
            value = lead & 0x0F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 3;
            value = lead & 0x07;
        }
        else
            return false;
        // The sequence needs the bytes at position+1 through position+length, so position+length
        // must be below the size.
        if (position + length >= bytes.size())
            return false;
        for (std::size_t index = 1; index <= length; ++index)
        {
            const auto next = static_cast<uint8_t>(bytes[position + index]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Example: C3 A9 starts at value 3, then (3 << 6) | 29 = E9, which is at least 80, so
            // é is accepted.
            value = (value << 6) | (next & 0x3F);
        }
        // smallest is indexed by the continuation count to reject overlong forms; surrogates and
        // values past 10FFFF fail too.
        const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        position += length + 1;
    }
    return true;
}

struct FileReader
{
    // Counts the files read in one tree, the master included, against maxFileCount.
    std::size_t fileCount = 0;

    CardFile read(const Json& node, int depth)
    {
        if (!node.is_object())
            fail("a file must be an object");
        // The master file is read at depth 0.
        if (depth > CardImage::maxDepth)
            fail("the file tree is too deep");
        if (++fileCount > maxFileCount)
            fail("too many files");
        CardFile file;
        file.id = fileIdValue(member(node, "id"));
        if (auto about = node.find("about"); about != node.end())
            file.about = stringValue(*about, "\"about\"");
        const bool hasFiles = node.contains("files");
        const bool hasHex = node.contains("hex");
        const bool hasText = node.contains("text");
        // A file is a DF with "files" or an EF with "hex" or "text"; none, or more than one,
        // fails.
        if (int(hasFiles) + int(hasHex) + int(hasText) != 1)
            fail("file " + fileIdText(file.id) + " needs exactly one of \"files\", \"hex\" and \"text\"");
        if (hasFiles)
        {
            const Json& children = node.at("files");
            if (!children.is_array())
                fail("\"files\" must be an array");
            file.dedicated = true;
            std::set<uint16_t> seen;
            for (const Json& childNode : children)
            {
                CardFile childFile = read(childNode, depth + 1);
                // Ids must be unique within a directory, since child lookups return the first
                // match.
                if (!seen.insert(childFile.id).second)
                    fail("file " + fileIdText(childFile.id) + " appears twice in one directory");
                file.children.push_back(std::move(childFile));
            }
        }
        else
        {
            // "text" keeps the string's UTF-8 bytes as they are; the size limit applies to the
            // bytes after decoding.
            file.data = hasHex ? hexValue(node.at("hex"), "\"hex\"") : stringValue(node.at("text"), "\"text\"");
            if (file.data.size() > CardImage::maxFileSize)
                fail("file " + fileIdText(file.id) + " is too large");
        }
        return file;
    }
};

Json writeFile(const CardFile& file)
{
    Json node = Json::object();
    node["id"] = fileIdText(file.id);
    // about is written only when non-empty, matching its optional read.
    if (!file.about.empty())
        node["about"] = file.about;
    if (file.dedicated)
    {
        Json children = Json::array();
        for (const CardFile& child : file.children)
            children.push_back(writeFile(child));
        node["files"] = std::move(children);
    }
    else if (isReadableText(file.data))
        node["text"] = file.data;
    else
        node["hex"] = toHexText(file.data);
    return node;
}

const char* fingerName(PresentedFinger finger)
{
    switch (finger)
    {
    case PresentedFinger::enrolled:
        return "enrolled";
    case PresentedFinger::other:
        return "other";
    case PresentedFinger::none:
        break;
    }
    return "none";
}

PresentedFinger fingerValue(const std::string& name)
{
    if (name == "enrolled")
        return PresentedFinger::enrolled;
    if (name == "other")
        return PresentedFinger::other;
    if (name == "none")
        return PresentedFinger::none;
    // fail does not return, so no value follows.
    fail("\"finger\" must be \"enrolled\", \"other\" or \"none\"");
}

CardImage fromParsedJson(const Json& root)
{
    if (!root.is_object())
        fail("the image must be a JSON object");
    // Format and version are checked before anything else is read.
    if (stringValue(member(root, "format"), "\"format\"") != formatName)
        fail("\"format\" is not \"tarnil card image\"");
    if (intValue(member(root, "version"), "\"version\"", 0, 1000) != formatVersion)
        fail("unknown version");

    CardImage image;
    if (auto model = root.find("model"); model != root.end())
        image.model = intValue(*model, "\"model\"", 0, 0xFFFF);
    // Without "atr" the constructor's default answer to reset stays.
    if (auto atr = root.find("atr"); atr != root.end())
    {
        image.answerToReset = hexValue(*atr, "\"atr\"");
        if (image.answerToReset.size() < 2 || image.answerToReset.size() > 33)
            fail("\"atr\" must have 2 to 33 bytes");
    }
    if (auto production = root.find("productionLifeCycleData"); production != root.end())
    {
        image.productionLifeCycleData = hexValue(*production, "\"productionLifeCycleData\"");
        // An empty value means no production data, which GET DATA then reports as absent.
        if (!image.productionLifeCycleData.empty() &&
            image.productionLifeCycleData.size() != CardImage::productionDataSize)
            fail("\"productionLifeCycleData\" must have 42 bytes");
    }

    FileReader reader;
    image.masterFile = reader.read(member(root, "fileSystem"), 0);
    // The root must be the DF 3F00.
    if (image.masterFile.id != CardImage::masterFileId || !image.masterFile.dedicated)
        fail("\"fileSystem\" must be the master file 3F00 with its \"files\"");

    if (auto keys = root.find("keys"); keys != root.end())
    {
        if (!keys->is_array())
            fail("\"keys\" must be an array");
        for (const Json& keyNode : *keys)
        {
            if (!keyNode.is_object())
                fail("a key must be an object");
            CardKey key;
            key.reference = intValue(member(keyNode, "reference"), "a key \"reference\"", 0, 255);
            key.privateKeyPem = stringValue(member(keyNode, "privateKey"), "\"privateKey\"");
            // A duplicate reference is found by searching the keys already accepted.
            if (image.key(key.reference) != nullptr)
                fail("a key reference appears twice");
            // A key is checked when read, so a bad key fails the load rather than a later
            // signature.
            if (!RsaKey::holdsKeyUsableOnCard(key.privateKeyPem))
                fail("key " + std::to_string(key.reference) + " is not an RSA private key of 512 to 2048 bits");
            image.keys.push_back(std::move(key));
        }
    }

    if (auto fingerprint = root.find("fingerprint"); fingerprint != root.end())
    {
        if (!fingerprint->is_object())
            fail("\"fingerprint\" must be an object");
        if (auto templates = fingerprint->find("templates"); templates != fingerprint->end())
        {
            // At most 10 templates, each of 1 to maxTemplateSize bytes.
            if (!templates->is_array() || templates->size() > 10)
                fail("\"templates\" must be an array of at most 10 templates");
            for (const Json& templateNode : *templates)
            {
                std::string bytes = hexValue(templateNode, "a template");
                if (bytes.empty() || bytes.size() > CardImage::maxTemplateSize)
                    fail("a template must have 1 to 240 bytes");
                image.fingerTemplates.push_back(std::move(bytes));
            }
        }
        // tryLimit is read first because it bounds tryCounter, and both are required once
        // "fingerprint" is present: a limit of 5 allows counters 0 to 5.
        image.tryLimit = intValue(member(*fingerprint, "tryLimit"), "\"tryLimit\"", 1, CardImage::maxTries);
        image.tryCounter = intValue(member(*fingerprint, "tryCounter"), "\"tryCounter\"", 0, image.tryLimit);
    }

    if (auto readerNode = root.find("reader"); readerNode != root.end())
    {
        if (!readerNode->is_object())
            fail("\"reader\" must be an object");
        // Reader settings are optional; absent ones keep CardImage's defaults.
        if (auto finger = readerNode->find("finger"); finger != readerNode->end())
            image.reader.finger = fingerValue(stringValue(*finger, "\"finger\""));
        if (auto polls = readerNode->find("afterPolls"); polls != readerNode->end())
            image.reader.afterPolls = intValue(*polls, "\"afterPolls\"", 0, maxPolls);
        if (auto delay = readerNode->find("afterMilliseconds"); delay != readerNode->end())
            image.reader.afterMilliseconds = intValue(*delay, "\"afterMilliseconds\"", 0, maxMilliseconds);
        if (auto once = readerNode->find("once"); once != readerNode->end())
        {
            if (!once->is_boolean())
                fail("\"once\" must be true or false");
            image.reader.once = once->get<bool>();
        }
    }
    return image;
}

// errno is taken as a default argument at the call, so the call must come right after the failing
// operation.
std::string systemError(const std::string& what, const std::string& path, int error = errno)
{
    return "card image: " + what + " '" + path + "': " + std::strerror(error);
}
} // namespace

// A linear search giving the first child with this id, or null; an EF has no children.
const CardFile* CardFile::child(uint16_t childId) const
{
    for (const CardFile& file : children)
        if (file.id == childId)
            return &file;
    return nullptr;
}

CardFile* CardFile::child(uint16_t childId)
{
    for (CardFile& file : children)
        if (file.id == childId)
            return &file;
    return nullptr;
}

// An EF gives its byte count and a DF the sum of all EFs below it: a DF holding EFs of 100 and 20
// bytes and an empty sub-DF gives 120.
uint32_t CardFile::totalSize() const
{
    if (!dedicated)
        return static_cast<uint32_t>(data.size());
    uint32_t total = 0;
    for (const CardFile& file : children)
        total += file.totalSize();
    return total;
}

// A fresh image has the default ATR and an empty master DF 3F00.
CardImage::CardImage()
{
    fromHexText(defaultAnswerToReset, answerToReset);
    masterFile.id = masterFileId;
    masterFile.dedicated = true;
}

// The path lists ids below the MF: empty gives the MF, {5000, 5001} gives child 5001 of DF 5000,
// and a path through an EF or an unknown id gives null.
const CardFile* CardImage::find(const std::vector<uint16_t>& path) const
{
    const CardFile* file = &masterFile;
    for (uint16_t id : path)
    {
        if (!file->dedicated)
            return nullptr;
        file = file->child(id);
        if (file == nullptr)
            return nullptr;
    }
    return file;
}

CardFile* CardImage::find(const std::vector<uint16_t>& path)
{
    // Shares the const search and returns a mutable pointer into the same tree.
    return const_cast<CardFile*>(static_cast<const CardImage*>(this)->find(path));
}

// Walks the path creating any absent DF; an EF in the way throws, and an empty path gives the MF.
CardFile& CardImage::ensureDirectory(const std::vector<uint16_t>& path)
{
    CardFile* directory = &masterFile;
    for (uint16_t id : path)
    {
        CardFile* next = directory->child(id);
        if (next == nullptr)
        {
            CardFile created;
            created.id = id;
            created.dedicated = true;
            directory->children.push_back(std::move(created));
            next = &directory->children.back();
        }
        else if (!next->dedicated)
            throw CardImageError("card image: " + fileIdText(id) + " is an EF, not a directory");
        directory = next;
    }
    return *directory;
}

void CardImage::putFile(const std::vector<uint16_t>& directory, uint16_t fileId, const std::string& bytes,
                        const std::string& about)
{
    // The size is checked first, so an oversized file leaves the tree unchanged.
    if (bytes.size() > maxFileSize)
        throw CardImageError("card image: file " + fileIdText(fileId) + " is too large");
    CardFile& parent = ensureDirectory(directory);
    CardFile* file = parent.child(fileId);
    // A new EF is appended, an existing EF has its data replaced, and a DF of that id throws.
    if (file == nullptr)
    {
        parent.children.emplace_back();
        file = &parent.children.back();
        file->id = fileId;
    }
    else if (file->dedicated)
        throw CardImageError("card image: " + fileIdText(fileId) + " is a directory, not an EF");
    file->data = bytes;
    // An empty about keeps the existing description.
    if (!about.empty())
        file->about = about;
}

const CardKey* CardImage::key(int reference) const
{
    for (const CardKey& candidate : keys)
        if (candidate.reference == reference)
            return &candidate;
    return nullptr;
}

CardImage CardImage::fromJson(const std::string& text)
{
    Json root;
    // Library exceptions, from parsing or from reading values, become CardImageError so callers
    // catch one type.
    try
    {
        root = Json::parse(text);
    }
    catch (const nlohmann::json::exception& error)
    {
        throw CardImageError(std::string("card image: not JSON: ") + error.what());
    }
    try
    {
        return fromParsedJson(root);
    }
    catch (const nlohmann::json::exception& error)
    {
        throw CardImageError(std::string("card image: ") + error.what());
    }
}

std::string CardImage::toJson() const
{
    // Writes the sections with their defaults included, so a saved image states its fingerprint
    // and reader settings explicitly.
    Json root = Json::object();
    root["format"] = formatName;
    root["version"] = formatVersion;
    root["model"] = model;
    root["atr"] = toHexText(answerToReset);
    if (!productionLifeCycleData.empty())
        root["productionLifeCycleData"] = toHexText(productionLifeCycleData);
    root["fileSystem"] = writeFile(masterFile);
    Json keyList = Json::array();
    for (const CardKey& cardKey : keys)
        keyList.push_back(Json { { "reference", cardKey.reference }, { "privateKey", cardKey.privateKeyPem } });
    root["keys"] = std::move(keyList);
    Json templates = Json::array();
    for (const std::string& fingerTemplate : fingerTemplates)
        templates.push_back(toHexText(fingerTemplate));
    root["fingerprint"] =
        Json { { "templates", std::move(templates) }, { "tryCounter", tryCounter }, { "tryLimit", tryLimit } };
    root["reader"] = Json { { "finger", fingerName(reader.finger) },
                            { "afterPolls", reader.afterPolls },
                            { "afterMilliseconds", reader.afterMilliseconds } };
    // Written only when set: the images written before it read as they were.
    if (reader.once)
        root["reader"]["once"] = true;
    // Two-space indentation and a final newline.
    return root.dump(2) + "\n";
}

CardImage CardImage::load(const std::string& path)
{
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CardImageError(systemError("cannot open", path));
    std::ostringstream text;
    text << in.rdbuf();
    // bad() marks a read error; reaching the end of the file is not one.
    if (in.bad())
        throw CardImageError(systemError("cannot read", path));
    return fromJson(text.str());
}

void CardImage::save(const std::string& path) const
{
    // The text replaces the whole file with the POSIX mode owner read and write; failing to create
    // the temporary file is reported apart from other write failures.
    const kvutils::FileReplacement saved = kvutils::replaceFileWhole(path, toJson(), S_IRUSR | S_IWUSR);
    if (saved.failure == kvutils::FileReplacement::Failure::creatingTemporary)
        throw CardImageError(systemError("cannot create a temporary file for", path, saved.error));
    if (!saved.succeeded())
        throw CardImageError(systemError("cannot write", path, saved.error));
}
} // namespace kvcardkit
