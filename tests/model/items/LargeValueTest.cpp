/*
 * Tests that large values are written, hashed, encoded and read back the same way as whole ones.
 * Each test builds an item holding megabyte-sized or many-child values. It then compares the
 * streamed or piecewise output with a whole form assembled from its parts, or with the `kvutils`
 * codec applied to the same bytes. The fake crypto header supplies the recording digest, which
 * captures every update fed to it.
 */
#include "FakeCryptoAlgorithms.h"
#include "ItemTestSupport.h"

#include "model/base/ByteCodecs.h"
#include "model/items/BinaryItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/PlainTextUse.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kvdoc;

namespace
{
// Builds a fixed, non-repeating byte pattern, so any misplaced chunk shows up as a mismatch. For
// example, index 7 gives (7 * 131 + 1) & 0xFF = 918 & 0xFF = 150.
std::string patternBytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t index = 0; index < length; ++index)
    {
        bytes[index] = static_cast<char>((index * 131 + index / 7) & 0xFF);
    }
    return bytes;
}

// Rebuilds the expected composite form from its children. Each child is serialized alone and the
// pieces are concatenated. The result is wrapped as "{tag~CB <inner size> inner}", so the length
// field must equal the byte count of all child forms together.
std::string expectedComposite(const std::string& tag, const CompositeItem& composite)
{
    std::string inner;
    for (const auto& child : composite.getChildren())
    {
        inner += binarySerializerOut(*child.second, nullptr);
    }
    return "{" + tag + "~CB " + std::to_string(inner.size()) + " " + inner + "}";
}

TEST(LargeValues, WrittenAsTheirPartsAreWritten)
{
    // A large binary child: the length field is written before the value.
    CompositeItem withBody("Box");
    // 3u << 20 is 3,145,728 bytes, large enough that the length must be known before a value of
    // that size is streamed.
    withBody.addChild(new BinaryItem("Body", patternBytes(3u << 20), 'B'));
    EXPECT_EQ(binarySerializerOut(withBody, nullptr), expectedComposite("Box", withBody));

    // Many small children: the first guess of the length is too long and is mended.
    CompositeItem manySmall("Box");
    for (int index = 0; index < 20000; ++index)
    {
        manySmall.addChild(new IntegerItem("Nn", index % 10));
    }
    const std::string written = binarySerializerOut(manySmall, nullptr);
    EXPECT_EQ(written, expectedComposite("Box", manySmall));
    // Reading the output back proves that the corrected length field still frames all 20000
    // children.
    auto back = tarniltest::readOneItem(written);
    EXPECT_EQ(dynamic_cast<CompositeItem&>(*back).count("Nn"), 20000);
}

TEST(LargeValues, CompositeDigestTakesItsValueBytesInPieces)
{
    // Every kind of child at every depth, a large composite within, and plain text.
    auto inner = std::make_unique<CompositeItem>("Inner");
    inner->addChild(new BinaryItem("Body", patternBytes(3u << 20), 'B'));
    inner->addChild(new BinaryItem("Coded", patternBytes(5000), '6'));
    inner->addChild(new BinaryItem("Hexed", patternBytes(300), 'H'));
    inner->addChild(new TextItem("Name", u"caf\u00e9 \u4e2d"));
    auto small = std::make_unique<CompositeItem>("Small");
    small->addChild(new IntegerItem("Count", -12));
    small->representation = '6';
    inner->addChild(std::move(small));
    auto plain = std::make_unique<TextItem>("Secret", u"recovered");
    plain->markDecryptedPlainText();
    inner->addChild(std::move(plain));
    CompositeItem box("Box");
    box.addChild(std::move(inner));
    box.addChild(new IntegerItem("Aa", 7));
    box.addChild(new CompositeItem("Empty"));

    tarniltest::RecordingDigest digest;
    box.hashValue(digest);
    const PlainTextUse comparison;
    const std::string whole = box.getValueBytes(nullptr);
    EXPECT_EQ(digest.fed, whole);
    EXPECT_EQ(box.marker, '#');
    // The digest must take the 3 MiB body in more than one piece or in one piece at most: no
    // single update may exceed the largest value by 1 KiB or more.
    EXPECT_LT(digest.largestUpdate, (3u << 20) + 1024);

    tarniltest::RecordingDigest emptyDigest;
    CompositeItem empty("Nothing");
    empty.hashValue(emptyDigest);
    // A composite with no children still feeds the digest exactly once.
    EXPECT_EQ(emptyDigest.updates, 1);
}

TEST(LargeValues, EncodedPiecesMatchTheWholeEncoding)
{
    // 1,048,583 bytes leaves a remainder of 2 when divided by 3, so the base64 form ends in
    // padding and the last encoded piece is partial.
    const std::string bytes = patternBytes((1u << 20) + 7);
    for (int representation : { '6', 'H', 'E' })
    {
        BinaryItem item("Body", bytes, representation);
        const std::string written = binarySerializerOut(item, nullptr);
        // The expected text follows each representation: '6' is base64, 'H' is hex and 'E' is
        // percent encoding. The reader must reverse each of them to the same bytes.
        const std::string encoded = representation == '6'   ? kvutils::base64Encode(bytes)
                                    : representation == 'H' ? kvutils::hexEncode(bytes, 0)
                                                            : kvutils::percentEncode(bytes);
        EXPECT_EQ(written, "{Body~B" + std::string(1, static_cast<char>(representation)) + " " +
                               std::to_string(encoded.size()) + " " + encoded + "}");
        auto back = tarniltest::readOneItem(written);
        EXPECT_EQ(back->getValueBytes(nullptr), bytes);
    }
}

TEST(LargeValues, LargeBase64DecodesAsTheCodecDecodesIt)
{
    const std::string bytes = patternBytes(200000);
    const std::string clean = kvutils::base64Encode(bytes);
    std::string withBlank = clean;
    // Each variant alters one character of the 266,668-character base64 text. The expectation is
    // whatever base64Decode makes of that same text, so the reader must agree with the codec on
    // blanks, stray characters and early padding.
    withBlank[100001] = ' ';
    std::string withStray = clean;
    withStray[150000] = '*';
    std::string withEarlyPad = clean;
    withEarlyPad[40000] = '=';
    for (const std::string& text : { clean, withBlank, withStray, withEarlyPad })
    {
        const std::string item = "{Body~B6 " + std::to_string(text.size()) + " " + text + "}";
        auto back = tarniltest::readOneItem(item);
        EXPECT_EQ(back->getValueBytes(nullptr), kvutils::base64Decode(text));
        // The same from a stream that is not a view of the bytes.
        std::stringbuf buffer(item);
        std::istream stream(&buffer);
        EXPECT_EQ(itemReader(stream)->getValueBytes(nullptr), kvutils::base64Decode(text));
    }
}
} // namespace
