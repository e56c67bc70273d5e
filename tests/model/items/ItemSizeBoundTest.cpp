/*
 * Checks that the size bounds items report are never smaller than what is actually written.
 * storedBytesBound must cover the length binarySerializerOut writes for each item, checked
 * recursively over a tree holding every item kind. valueBytesBound must cover getValueBytes. An
 * encrypted item whose original type is composite must be sized and written as raw cipher bytes.
 * Each kind's answers to valueBytesBound, heldValueBytes and asComposite are also pinned.
 */
#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

using namespace kvdoc;

namespace
{
/** An item that stands for an encrypted composite: it says 'C' but holds raw cipher bytes. */
std::unique_ptr<EncryptedItem> encryptedComposite(std::size_t cipherBytes)
{
    // Built by hand: the original type is set to composite and the value is filler bytes, with no
    // encryption done.
    auto encrypted = std::make_unique<EncryptedItem>();
    encrypted->setTag("Sealed");
    encrypted->originalValueType = ValueType_Composite;
    encrypted->value = std::string(cipherBytes, '\xC3');
    return encrypted;
}

/** A tree with every kind of item, each representation and text beyond ASCII. */
std::unique_ptr<CompositeItem> everyKind()
{
    auto root = std::make_unique<CompositeItem>("Root");
    root->addChild(std::make_unique<TextItem>("Plain", u"Contract"));
    root->addChild(std::make_unique<TextItem>("Wide", u"\u20AC\u20AC\uFFFF done"));
    // One binary item for each representation, all tagged Body, so the stored size of every
    // encoding is checked.
    for (int representation :
         { ByteRepresentation_Raw, ByteRepresentation_Base64, ByteRepresentation_Hex, ByteRepresentation_Escaped })
    {
        // 103 bytes: percent, braces, a NUL and 0xFF, then 97 'z's.
        root->addChild(
            std::make_unique<BinaryItem>("Body", std::string("a%{}\0\xFF", 6) + std::string(97, 'z'), representation));
    }
    root->addChild(std::make_unique<PathItem>("Where", "/tmp/a file"));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int; this value
    // gives the longest integer text.
    root->addChild(std::make_unique<IntegerItem>("Count", -2147483647 - 1));
    root->addChild(std::make_unique<DateTimeItem>("At"));
    root->addChild(std::make_unique<DateTimeRangeItem>());
    auto inner = std::make_unique<CompositeItem>("Inner");
    // 300 'é' characters at two UTF-8 bytes each give 600 value bytes.
    inner->addChild(std::make_unique<TextItem>("Deep", std::u16string(300, u'\u00E9')));
    inner->addChild(encryptedComposite(77));
    root->addChild(std::move(inner));
    return root;
}

void expectBoundCovers(const Item& item)
{
    const std::string written = binarySerializerOut(item, nullptr);
    // On failure, prints the first 40 written bytes to identify the item.
    EXPECT_GE(item.storedBytesBound(), written.size()) << written.substr(0, 40);
    if (const CompositeItem* composite = item.asComposite())
    {
        // Recurses into every child, so nested items and the encrypted one inside Inner are each
        // checked.
        for (const auto& child : composite->getChildren())
            expectBoundCovers(*child.second);
    }
}

TEST(ItemSizeBound, CoversWhatIsWrittenForEveryKind)
{
    const auto root = everyKind();
    expectBoundCovers(*root);
    // The root's own value bytes hold all its children, so this bound covers the whole tree.
    EXPECT_GE(root->valueBytesBound(), root->getValueBytes(nullptr).size());
}

TEST(ItemSizeBound, EncryptedCompositeCountsAsItsCipherBytes)
{
    // The value type is the original composite's, yet the item is raw bytes: it is sized and written as such.
    const auto encrypted = encryptedComposite(77);
    EXPECT_EQ(encrypted->valueType(), ValueType_Composite);
    EXPECT_EQ(encrypted->asComposite(), nullptr);
    ASSERT_NE(encrypted->heldValueBytes(), nullptr);
    EXPECT_EQ(encrypted->heldValueBytes(), &encrypted->value);
    EXPECT_EQ(encrypted->valueBytesBound(), 77u);
    // Written as tag, '*' marker, 'C' type, 'B' representation and length 77, followed by the raw
    // cipher bytes.
    EXPECT_EQ(binarySerializerOut(*encrypted, nullptr), "{Sealed*CB 77 " + std::string(77, '\xC3') + "}");
    encrypted->representation = ByteRepresentation_Hex;
    // In hex each cipher byte takes two characters, hence 154 for the 77 bytes.
    EXPECT_EQ(encrypted->storedBytesBound(), 26u + 6u + 154u);
}

TEST(ItemSizeBound, KindsAnswerAsWhatTheyAre)
{
    const BinaryItem binary("Body", std::string(12, 'b'), ByteRepresentation_Raw);
    const TextItem text("Wide", u"\u20AC\u20AC");
    const PathItem path("Where", "/tmp/x");
    const IntegerItem number("Count", 7);
    const CompositeItem box("Box");
    EXPECT_EQ(binary.valueBytesBound(), 12u);
    // Each euro sign is three UTF-8 bytes, so two of them bound to 6.
    EXPECT_EQ(text.valueBytesBound(), 6u);
    EXPECT_EQ(path.valueBytesBound(), 6u);
    // The integer bound is a fixed 64, whatever the value.
    EXPECT_EQ(number.valueBytesBound(), 64u);
    EXPECT_EQ(binary.heldValueBytes(), &binary.value);
    // Text is held as UTF-16, so it has no byte string to point at.
    EXPECT_EQ(text.heldValueBytes(), nullptr);
    EXPECT_EQ(path.heldValueBytes(), nullptr);
    EXPECT_EQ(number.asComposite(), nullptr);
    EXPECT_EQ(binary.asComposite(), nullptr);
    EXPECT_EQ(box.asComposite(), &box);
    EXPECT_EQ(box.heldValueBytes(), nullptr);
    // An empty composite reports a zero value bound and is its own composite.
    EXPECT_EQ(box.valueBytesBound(), 0u);
}
} // namespace
