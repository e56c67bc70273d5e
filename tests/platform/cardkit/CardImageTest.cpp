#include "TemporaryFolder.h"
#include "TestCards.h"

#include "platform/cardkit/CardImage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvcardkit;
using namespace kvcardkit::testing;

namespace
{
void expectSameFiles(const CardFile& left, const CardFile& right)
{
    EXPECT_EQ(left.id, right.id);
    EXPECT_EQ(left.dedicated, right.dedicated);
    EXPECT_EQ(left.data, right.data);
    ASSERT_EQ(left.children.size(), right.children.size());
    for (std::size_t index = 0; index < left.children.size(); ++index)
        expectSameFiles(left.children[index], right.children[index]);
}

std::string validImageText()
{
    return R"({"format":"tarnil card image","version":1,
               "fileSystem":{"id":"3F00","files":[{"id":"00BE","files":[{"id":"00C1","text":"CV=1.0\n"}]}]}})";
}

nlohmann::json file(const std::string& id, const std::string& kind, const std::string& content)
{
    nlohmann::json node = nlohmann::json::object();
    node["id"] = id;
    node[kind] = content;
    return node;
}

nlohmann::json directory(const std::string& id, nlohmann::json files)
{
    nlohmann::json node = nlohmann::json::object();
    node["id"] = id;
    node["files"] = std::move(files);
    return node;
}

// validImageText with one member replaced or added at the top.
std::string withMember(const std::string& name, const nlohmann::json& value)
{
    nlohmann::json image = nlohmann::json::parse(validImageText());
    image[name] = value;
    return image.dump();
}
} // namespace

TEST(CardImage, RoundTripsThroughJson)
{
    CardImage image = TestCards::standard();
    image.putFile({ 0x01D3 }, 0xFF02, std::string("Dur\xC3\xA9", 5) + "nd\nline"); // readable UTF-8 text
    image.reader = { PresentedFinger::other, 4, 1500, true };
    image.tryCounter = 1;
    image.model = 3;

    const std::string text = image.toJson();
    const CardImage read = CardImage::fromJson(text);
    expectSameFiles(read.masterFile, image.masterFile);
    EXPECT_EQ(read.answerToReset, image.answerToReset);
    EXPECT_EQ(read.model, 3);
    EXPECT_EQ(read.productionLifeCycleData, image.productionLifeCycleData);
    ASSERT_EQ(read.keys.size(), 1u);
    EXPECT_EQ(read.keys.front().reference, 1);
    EXPECT_EQ(read.keys.front().privateKeyPem, image.keys.front().privateKeyPem);
    EXPECT_EQ(read.fingerTemplates, image.fingerTemplates);
    EXPECT_EQ(read.tryCounter, 1);
    EXPECT_EQ(read.tryLimit, 3);
    EXPECT_EQ(read.reader.finger, PresentedFinger::other);
    EXPECT_EQ(read.reader.afterPolls, 4);
    EXPECT_EQ(read.reader.afterMilliseconds, 1500);
    EXPECT_TRUE(read.reader.once);
    EXPECT_EQ(read.toJson(), text);

    // Readable records stay readable in the file; binary files go as hexadecimal.
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["fileSystem"]["files"][0]["files"][0]["text"], TestCards::cardRecord());
    EXPECT_TRUE(json["fileSystem"]["files"][0]["files"][1].contains("hex"));
}

TEST(CardImage, SavesPrivatelyAndLoadsBack)
{
    const TemporaryFolder temporary("cardimage");
    ASSERT_FALSE(temporary.path.empty());
    const std::string& folder = temporary.path;
    const std::string path = folder + "/card.json";
    TestCards::standard().save(path);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the image holds a private key";
    EXPECT_EQ(CardImage::load(path).tryLimit, 3);
    EXPECT_THROW(CardImage::load(folder + "/absent.json"), CardImageError);
    EXPECT_THROW(TestCards::standard().save(folder + "/no/such/folder/card.json"), CardImageError);
}

TEST(CardImage, FindsAndMakesFiles)
{
    CardImage image;
    image.putFile({ 0x00BE }, 0x00C1, "abc");
    image.putFile({ 0x00BE }, 0x00C1, "abcd");
    ASSERT_NE(image.find({ 0x00BE, 0x00C1 }), nullptr);
    EXPECT_EQ(image.find({ 0x00BE, 0x00C1 })->data, "abcd");
    EXPECT_EQ(image.find({ 0x00BE })->children.size(), 1u);
    EXPECT_EQ(image.find({ 0x00BE })->totalSize(), 4u);
    EXPECT_EQ(image.find({ 0x00BE, 0x00C1, 0x0001 }), nullptr);
    EXPECT_EQ(image.find({ 0x00BA }), nullptr);
    EXPECT_THROW(image.putFile({ 0x00BE, 0x00C1 }, 0x0001, "x"), CardImageError);
    EXPECT_THROW(image.putFile({}, 0x00BE, "x"), CardImageError);
    EXPECT_THROW(image.putFile({}, 0x0002, std::string(CardImage::maxFileSize + 1, 'x')), CardImageError);
}

TEST(CardImage, RefusesImagesTheCardCannotServe)
{
    nlohmann::json deep = file("0001", "text", "x");
    for (int level = 0; level < 10; ++level)
        deep = directory("0100", nlohmann::json::array({ deep }));
    deep["id"] = "3F00";
    nlohmann::json both = file("00C1", "text", "x");
    both["hex"] = "00";
    auto fingerprint = [](nlohmann::json templates, int counter, int limit)
    {
        nlohmann::json node = nlohmann::json::object();
        node["templates"] = std::move(templates);
        node["tryCounter"] = counter;
        node["tryLimit"] = limit;
        return node;
    };
    auto key = [](nlohmann::json reference, const std::string& pem)
    {
        nlohmann::json node = nlohmann::json::object();
        node["reference"] = std::move(reference);
        node["privateKey"] = pem;
        return nlohmann::json::array({ node });
    };
    auto reader = [](const std::string& name, nlohmann::json value)
    {
        nlohmann::json node = nlohmann::json::object();
        node[name] = std::move(value);
        return node;
    };
    using Files = nlohmann::json;

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "not JSON", "{\"format\":" },
        { "not an object", "[1,2]" },
        { "another format", withMember("format", "other") },
        { "another version", withMember("version", 2) },
        { "a version that is text", withMember("version", "1") },
        { "no file system", R"({"format":"tarnil card image","version":1})" },
        { "a root other than 3F00", withMember("fileSystem", directory("3F01", Files::array())) },
        { "a root that is an EF", withMember("fileSystem", file("3F00", "text", "x")) },
        { "a file id of three digits",
          withMember("fileSystem", directory("3F00", Files::array({ file("0C1", "text", "x") }))) },
        { "a file with text and hex", withMember("fileSystem", directory("3F00", Files::array({ both }))) },
        { "bad hexadecimal", withMember("fileSystem", directory("3F00", Files::array({ file("00C1", "hex", "0G") }))) },
        { "one id twice in a DF",
          withMember("fileSystem",
                     directory("3F00", Files::array({ file("00C1", "text", "x"), file("00C1", "text", "y") }))) },
        { "a tree too deep", withMember("fileSystem", deep) },
        { "an EF too large",
          withMember("fileSystem",
                     directory("3F00", Files::array({ file("00C1", "hex",
                                                           std::string(2 * (CardImage::maxFileSize + 1), 'A')) }))) },
        { "an ATR of one byte", withMember("atr", "3B") },
        { "production data of 41 bytes", withMember("productionLifeCycleData", std::string(82, '0')) },
        { "a key that is not PEM", withMember("keys", key(1, "no key")) },
        { "a key reference out of range", withMember("keys", key(256, "x")) },
        { "tries above their limit", withMember("fingerprint", fingerprint(Files::array(), 4, 3)) },
        { "a try limit above 15", withMember("fingerprint", fingerprint(Files::array(), 1, 16)) },
        { "an empty template", withMember("fingerprint", fingerprint(Files::array({ "" }), 1, 3)) },
        { "a template too long",
          withMember("fingerprint", fingerprint(Files::array({ std::string(482, 'A') }), 1, 3)) },
        { "an unknown finger", withMember("reader", reader("finger", "thumb")) },
        { "negative polls", withMember("reader", reader("afterPolls", -1)) },
        { "once that is not true or false", withMember("reader", reader("once", 1)) },
    };
    EXPECT_NO_THROW(CardImage::fromJson(validImageText()));
    for (const auto& test : cases)
        EXPECT_THROW(CardImage::fromJson(test.text), CardImageError) << test.what;
}
