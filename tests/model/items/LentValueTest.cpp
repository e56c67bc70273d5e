/*
 * Tests that reading with setValueBytesViewing leaves binary and encrypted values of at least
 * BinaryItem::smallestLentValue bytes as views into the caller's source. Every reader, writer,
 * digest and decryption must still see exactly what a copied read gives. Changing or cloning such
 * a value makes it own its bytes and leaves the source untouched. A short read fails with code 102
 * and keeps the old value. The last tests build a value inside the writer's own output buffer, at
 * the offset reported by offsetOfValueWritten, and check that it is written there without
 * reallocation.
 */
#include "FakeCryptoAlgorithms.h"
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/ByteViewStreamBuffer.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"
#include "model/items/WritePlan.h"
#include "security/crypto/AES_Encryption.h"

#include <gtest/gtest.h>

#include <functional>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

using namespace kvdoc;

namespace
{
// The seed shifts the pattern, so the body and the small child hold different bytes.
std::string lentValuePattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t index = 0; index < length; ++index)
        bytes[index] = static_cast<char>((index * 131 + index / 7 + seed) & 0xFF);
    return bytes;
}

/** The stored form of a box holding a large body, a small binary child and a text. */
std::string lentValueDocument(std::size_t bodyLength)
{
    // The returned text is the serialized Box. Parsing it as a root's value puts Box, and Part
    // within it, under that root, which is why lentValuePart starts from a Box child.
    auto part = std::make_unique<CompositeItem>("Part");
    part->addChild(new BinaryItem("Body", lentValuePattern(bodyLength, 1), 'B'));
    part->addChild(new BinaryItem("Small", lentValuePattern(1000, 2), 'B'));
    part->addChild(new TextItem("Name", u"caf\u00e9"));
    CompositeItem box("Box");
    box.addChild(std::move(part));
    box.addChild(new IntegerItem("Count", 3));
    return binarySerializerOut(box, nullptr);
}

CompositeItem& lentValuePart(CompositeItem& root)
{
    return root.getChildAs<CompositeItem>("Box").getChildAs<CompositeItem>("Part");
}

bool liesWithin(std::string_view bytes, const std::string& source)
{
    // Pointer range test: true only when the whole view sits inside the source's buffer, which
    // tells a view apart from a copy.
    return bytes.data() >= source.data() && bytes.data() + bytes.size() <= source.data() + source.size();
}
} // namespace

TEST(LentValues, ALargeValueReadViewingIsAViewOfTheSourceAndWritesAsACopyWould)
{
    // 333 bytes past the threshold puts the body in the lent range. The 1000-byte Small child
    // stays below it, as the assertions on Small require.
    const std::string source = lentValueDocument(BinaryItem::smallestLentValue + 333);
    CompositeItem viewing("Root");
    viewing.setValueBytesViewing(source);
    const auto copied = tarniltest::readRoot("Root", source);

    auto& body = lentValuePart(viewing).getChildAs<BinaryItem>("Body");
    EXPECT_TRUE(body.viewsLentBytes());
    EXPECT_TRUE(liesWithin(body.valueView(), source));
    // While viewing, the item holds no bytes of its own. viewHeldValue still hands out the viewed
    // bytes, pointing at the same data.
    EXPECT_EQ(body.heldValueBytes(), nullptr);
    std::string_view held;
    ASSERT_TRUE(body.viewHeldValue(held));
    EXPECT_EQ(held.data(), body.valueView().data());
    // Small values are copies as ever.
    const auto& small = lentValuePart(viewing).getChildAs<BinaryItem>("Small");
    EXPECT_FALSE(small.viewsLentBytes());
    EXPECT_FALSE(liesWithin(small.valueView(), source));
    // A plain read never views.
    EXPECT_FALSE(lentValuePart(*copied).getChildAs<BinaryItem>("Body").viewsLentBytes());

    // What every reader of the value sees is the same for both trees.
    EXPECT_EQ(viewing.getValueBytes(nullptr), source);
    EXPECT_EQ(body.getValueBytes(nullptr), lentValuePart(*copied).getBinary("Body"));
    EXPECT_EQ(lentValuePart(viewing).getBinary("Body"), lentValuePattern(BinaryItem::smallestLentValue + 333, 1));
    // The bound is the exact value length, whether the value is viewed or held.
    EXPECT_EQ(body.valueBytesBound(), BinaryItem::smallestLentValue + 333);
    EXPECT_EQ(binarySerializerOut(body, nullptr),
              binarySerializerOut(lentValuePart(*copied).getChildAs<BinaryItem>("Body"), nullptr));

    tarniltest::RecordingDigest viewedDigest;
    tarniltest::RecordingDigest copiedDigest;
    viewing.getChildAs<CompositeItem>("Box").hashValue(viewedDigest);
    copied->getChildAs<CompositeItem>("Box").hashValue(copiedDigest);
    EXPECT_EQ(viewedDigest.fed, copiedDigest.fed);
    EXPECT_FALSE(viewedDigest.fed.empty());
}

TEST(LentValues, AChangeOrACopyOwnsItsBytesAndLeavesTheSourceAsItWas)
{
    // Exactly smallestLentValue bytes, so the threshold is inclusive: the body still views, as
    // asserted before each change.
    const std::string source = lentValueDocument(BinaryItem::smallestLentValue);
    const std::string before = source;
    const std::string original = lentValuePattern(BinaryItem::smallestLentValue, 1);

    struct Change
    {
        const char* name;
        std::function<void(BinaryItem&)> change;
        std::string expected;
    };
    // Each change must end the view. For example, "changed in place" expects the original pattern
    // with byte 5 replaced by '!' in the item's own copy, while the source stays as it was.
    const std::vector<Change> changes {
        { "changed in place", [](BinaryItem& body) { body.ownValue()[5] = '!'; },
          original.substr(0, 5) + "!" + original.substr(6) },
        { "set anew", [](BinaryItem& body) { body.setValueBytes(std::string("new")); }, "new" },
        { "set to nothing", [](BinaryItem& body) { body.setValueBytes(std::string()); }, "" },
        { "read from a plain stream",
          [](BinaryItem& body)
          {
              // A plain istringstream cannot lend its bytes, so even a threshold-sized read gives
              // an owned value.
              std::istringstream stream(std::string(BinaryItem::smallestLentValue, 'x'));
              body.setValueBytes(stream, BinaryItem::smallestLentValue);
          },
          std::string(BinaryItem::smallestLentValue, 'x') },
    };
    for (const Change& each : changes)
    {
        SCOPED_TRACE(each.name);
        CompositeItem viewing("Root");
        viewing.setValueBytesViewing(source);
        auto& body = lentValuePart(viewing).getChildAs<BinaryItem>("Body");
        ASSERT_TRUE(body.viewsLentBytes());
        each.change(body);
        EXPECT_FALSE(body.viewsLentBytes());
        EXPECT_EQ(body.value, each.expected);
        EXPECT_EQ(body.valueView(), each.expected);
        EXPECT_EQ(body.heldValueBytes(), &body.value);
        // The source must be unchanged after every change, including the in-place write.
        EXPECT_EQ(source, before);
    }

    // A clone, and the clone of its whole tree, hold copies: they may outlive the source.
    CompositeItem viewing("Root");
    viewing.setValueBytesViewing(source);
    const auto& body = lentValuePart(viewing).getChildAs<BinaryItem>("Body");
    const std::unique_ptr<Item> bodyCopy = body.clone();
    const std::unique_ptr<Item> treeCopy = viewing.clone();
    const std::vector<const BinaryItem*> copies {
        dynamic_cast<const BinaryItem*>(bodyCopy.get()),
        &lentValuePart(dynamic_cast<CompositeItem&>(*treeCopy)).getChildAs<BinaryItem>("Body")
    };
    for (const BinaryItem* copy : copies)
    {
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->viewsLentBytes());
        EXPECT_FALSE(liesWithin(copy->valueView(), source));
        EXPECT_EQ(copy->value, original);
    }
    // Cloning does not disturb the original, which still views the source.
    EXPECT_TRUE(body.viewsLentBytes());
}

TEST(LentValues, AShortLargeValueFailsAsACopiedReadDoesAndKeepsTheOldValue)
{
    const std::string value(BinaryItem::smallestLentValue + 10, 'v');
    for (const bool viewing : { false, true })
    {
        SCOPED_TRACE(viewing ? "viewing" : "copying");
        // The declared length is one more than the bytes that follow, and the closing brace is
        // absent. The read must therefore run short by exactly one byte, whether viewing or
        // copying.
        const std::string bytes = "{Body~BB " + std::to_string(value.size() + 1) + " " + value;
        CompositeItem root("Root");
        const auto failure = tarniltest::failureOf(
            [&]
            {
                if (viewing)
                    root.setValueBytesViewing(bytes);
                else
                    root.setValueBytes(bytes);
            });
        EXPECT_EQ(failure.className, "keCorruptedDocument");
        EXPECT_EQ(failure.code, 102);
        EXPECT_NE(failure.message.find("got only '" + std::to_string(value.size()) + "' bytes"), std::string::npos);

        BinaryItem kept("Body", std::string("old"), 'B');
        // A buffer that lends its bytes takes the viewing path of setValueBytes. A short read must
        // still fail with 102 and leave "old" in place, not a partial view.
        ByteViewStreamBuffer lent(value);
        lent.lendBytes();
        std::istream stream(&lent);
        EXPECT_EQ(tarniltest::failureOf([&] { kept.setValueBytes(stream, value.size() + 1); }).code, 102);
        EXPECT_EQ(kept.valueView(), "old");
        EXPECT_FALSE(kept.viewsLentBytes());
    }
}

TEST(LentValues, AViewedCipherTextDecryptsAsItsCopyDoes)
{
    AES_Encryption cipher;
    // The test requires setCredential to return 1 for this 32-byte credential before it encrypts
    // anything.
    ASSERT_EQ(cipher.setCredential(std::string(16, '\x01') + std::string(16, '\x02')), 1);
    const std::string plain = lentValuePattern(BinaryItem::smallestLentValue + 77, 3);
    CompositeItem box("Box");
    box.addChild(new BinaryItem("Body", plain, 'B'));
    box.encryptChild(cipher, "Body");
    const std::string source = box.getValueBytes(nullptr);

    CompositeItem viewing("Box");
    viewing.setValueBytesViewing(source);
    const auto& encrypted = viewing.getChildAs<EncryptedItem>("Body");
    ASSERT_TRUE(encrypted.viewsLentBytes());
    // Whole and piecewise decryption of the viewed ciphertext must both give the original plain
    // bytes.
    EXPECT_EQ(encrypted.decryptValue(cipher), plain);
    std::string pieces;
    encrypted.decryptInPieces(cipher, [&](const char* begin, const char* end) { pieces.append(begin, end); });
    EXPECT_EQ(pieces, plain);

    // After decryptChild the child is a BinaryItem holding its own plain bytes, not a view.
    viewing.decryptChild(cipher, "Body");
    EXPECT_EQ(viewing.getBinary("Body"), plain);
    EXPECT_FALSE(viewing.getChildAs<BinaryItem>("Body").viewsLentBytes());
}

// A value made in the writer's own room before the rest is written: a caller
// learns its place, makes it there, and the writer writes around it.
TEST(LentValues, AValueMadeInTheWritersRoomIsWrittenWhereItLies)
{
    // Four cases cover a value below and above the lent threshold, made either at its place or
    // shifted past it.
    struct Case
    {
        std::size_t length;
        // How far past its place the value is made: the writer moves it back.
        std::size_t shift;
    };
    for (const Case& each : { Case { 1000, 0 }, Case { 1000, 5 }, Case { BinaryItem::smallestLentValue + 333, 0 },
                              Case { BinaryItem::smallestLentValue + 333, 5 } })
    {
        SCOPED_TRACE(std::to_string(each.length) + " bytes, " + std::to_string(each.shift) + " past");
        const std::string bodyBytes = lentValuePattern(each.length, 1);
        auto partItem = std::make_unique<CompositeItem>("Part");
        auto bodyItem = std::make_unique<BinaryItem>("Body", bodyBytes, 'B');
        BinaryItem& body = *bodyItem;
        partItem->addChild(std::move(bodyItem));
        partItem->addChild(new TextItem("Name", u"caf\u00e9"));
        CompositeItem box("Box");
        box.addChild(std::move(partItem));
        box.addChild(new IntegerItem("Count", 3));
        const std::string expected = binarySerializerOut(box, nullptr);
        // Each write serializes the box while a WritePlan for it is in scope. The place and the
        // final write go through this same routine.
        const auto write = [&box](std::string& out)
        {
            const WritePlan plan(box);
            appendSerializedItem(out, box, nullptr);
        };

        // Where it goes before any length is put in front of a small composite's value: a large one's is in place.
        const std::size_t place = offsetOfValueWritten(body.valueView().data(), write);
        ASSERT_NE(place, std::string::npos);
        if (each.length >= BinaryItem::smallestLentValue)
        {
            EXPECT_EQ(expected.compare(place, each.length, bodyBytes), 0);
        }

        std::string out;
        // Reserving ahead keeps out's storage fixed, so the view set below keeps pointing into it.
        // The check on storage confirms that the writer did not reallocate.
        out.reserve(expected.size() + 64);
        out.assign(place + each.shift, ' ');
        out += bodyBytes;
        body.viewBytes(std::string_view(out.data() + place + each.shift, each.length));
        // clear resets the size but keeps the capacity, so the writer appends into the same
        // storage the value was built in.
        out.clear();
        const char* const storage = out.data();
        write(out);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(out.data(), storage);
    }
}

TEST(LentValues, AValueMadeInTheWritersRoomAndWrittenOverFailsRatherThanWriteWhatIsLeft)
{
    const std::string bodyBytes = lentValuePattern(1000, 1);
    CompositeItem box("Box");
    auto bodyItem = std::make_unique<BinaryItem>("Body", bodyBytes, 'B');
    BinaryItem& body = *bodyItem;
    box.addChild(new TextItem("Name", u"a name before the body"));
    box.addChild(std::move(bodyItem));
    const std::size_t place = offsetOfValueWritten(body.valueView().data(), [&box](std::string& out)
                                                   { appendSerializedItem(out, box, nullptr); });
    // The value is built 4 bytes before its place, so the writer's bytes up to that place overlap
    // its start. The test expects a logic_error rather than output holding the overwritten
    // remains.
    ASSERT_GT(place, 4u);
    std::string out;
    out.reserve(place + bodyBytes.size() + 64);
    out.assign(place - 4, ' ');
    out += bodyBytes;
    body.viewBytes(std::string_view(out.data() + place - 4, bodyBytes.size()));
    out.clear();
    EXPECT_THROW(appendSerializedItem(out, box, nullptr), std::logic_error);
}

TEST(LentValues, NoPlaceForAValueTheWriterNeverReaches)
{
    CompositeItem box("Box");
    box.addChild(new IntegerItem("Count", 3));
    // A byte outside every item, so the writer never reaches it and the offset is npos.
    const char elsewhere = 0;
    EXPECT_EQ(offsetOfValueWritten(&elsewhere, [&box](std::string& out) { appendSerializedItem(out, box, nullptr); }),
              std::string::npos);
}
