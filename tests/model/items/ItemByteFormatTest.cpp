/*
 * Checks the item byte form "{Tag~TR length value}" that binarySerializerOut writes and itemReader
 * reads. It carries a tag, a marker ('~', '#' or '*'), a value type letter, a representation
 * letter ('B', '6', 'H' or 'E'), a decimal byte length and the value. Tests pin exact bytes,
 * round-trip every item kind in every representation, and read indented input. They check the
 * exact text of each malformed-input error and the nesting cap. They also check that the writer
 * refuses an unknown representation without leaving partial output in a shared buffer.
 */
#include "ItemTestSupport.h"

#include "model/base/ByteCodecs.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

using namespace kvdoc;
using tarniltest::failureOf;
using tarniltest::messageOf;
using tarniltest::readOneItem;

namespace
{
/** A composite kind of the document, as the persons and signatures build them. */
class SampleSignature : public CompositeItem
{
public:
    // A composite subclass with a '%' in its tag, used to show that subclasses come back from the
    // reader as plain CompositeItem.
    SampleSignature() : CompositeItem("Doc%Signature")
    {
        addChild(new IntegerItem("Phase", 2));
        addChild(new TextItem("Value", u"signed"));
    }
};

TEST(ItemByteFormat, ExamplesByteForByte)
{
    TextItem subject("Subject", u"Hi");
    // 'B' writes the UTF-8 value as is; the length field counts bytes, here 2.
    EXPECT_EQ(binarySerializerOut(subject, nullptr), "{Subject~TB 2 Hi}");
    subject.representation = '6';
    // '6' is base64: "Hi" becomes "SGk=", and the length 4 counts the encoded text.
    EXPECT_EQ(binarySerializerOut(subject, nullptr), "{Subject~T6 4 SGk=}");
    subject.representation = 'H';
    // 'H' is uppercase hex of each byte: 'H' is 0x48 and 'i' is 0x69, giving "4869".
    EXPECT_EQ(binarySerializerOut(subject, nullptr), "{Subject~TH 4 4869}");
    subject.representation = 'E';
    subject.value = u"a%b<";
    // 'E' doubles '%' and writes '<' as %3C, so the 4-character value "a%b<" is written as 7
    // bytes.
    EXPECT_EQ(binarySerializerOut(subject, nullptr), "{Subject~TE 7 a%%b%3C}");

    CompositeItem title("Title");
    title.addChild(new TextItem("Function", u"CEO"));
    // A composite's value is its children's own byte form; "{Function~TB 3 CEO}" is 19 bytes.
    EXPECT_EQ(binarySerializerOut(title, nullptr), "{Title~CB 19 {Function~TB 3 CEO}}");

    // An empty value still gets its length 0 and the blank before the closing brace, and reads
    // back as empty.
    EXPECT_EQ(binarySerializerOut(TextItem("Name", u""), nullptr), "{Name~TB 0 }");
    EXPECT_EQ(readOneItem("{Name~TB 0 }")->getValueBytes(nullptr), "");
}

TEST(ItemByteFormat, IndentedFormReadsAsTheCompactOne)
{
    const std::string compact = "{Title~CB 19 {Function~TB 3 CEO}}";
    const std::string indented = "{Title~CB 22 \n|{Function~TB 3 CEO\n}\n}";
    // A second item follows, so the test can show where the first read stops.
    std::istringstream stream(indented + "{Next~IB 1 5}");
    auto item = itemReader(stream);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(binarySerializerOut(*item, nullptr), compact);
    // The reader stops right after the outer '}'.
    auto next = itemReader(stream);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getTag(), "Next");
    // A drained stream gives nullptr rather than an error.
    EXPECT_EQ(itemReader(stream), nullptr);
}

TEST(ItemByteFormat, NothingButSeparatorsIsNoItem)
{
    EXPECT_EQ(readOneItem(""), nullptr);
    // Newlines, carriage returns, blanks and '|' are separators only; with nothing else present,
    // no item is read.
    EXPECT_EQ(readOneItem("\r\n | |\n"), nullptr);
}

std::vector<std::unique_ptr<Item>> sampleItems()
{
    std::vector<std::unique_ptr<Item>> items;
    items.push_back(std::make_unique<IntegerItem>("Count", -42));
    // The text holds bytes that look like format syntax ('{', '}', '|', '%', a newline) together
    // with multi-byte characters and a surrogate pair.
    items.push_back(std::make_unique<TextItem>("Subject", u"Gr\u00FC\u00DFe {x} | 100%\n\xD83D\xDE00"));
    items.push_back(std::make_unique<PathItem>("DocPath", "dir/file name%20.pdf"));
    std::string allBytes;
    // All 256 byte values, so every representation must carry bytes that are not text.
    for (int byte = 0; byte < 256; ++byte)
    {
        allBytes += static_cast<char>(byte);
    }
    items.push_back(std::make_unique<BinaryItem>("Body", allBytes, 'B'));
    auto at = std::make_unique<DateTimeItem>("At");
    // A +05:45 offset checks that minutes of the zone survive the round trip.
    at->value.parseIso("2021-03-04T05:06:07+05:45");
    items.push_back(std::move(at));
    auto range = std::make_unique<DateTimeRangeItem>();
    range->setTag("Schedule");
    range->value.first.parseIso("2021-03-04T05:06:07+01:00");
    range->value.second.parseIso("2021-04-04T05:06:07-02:00");
    items.push_back(std::move(range));
    auto encrypted = std::make_unique<EncryptedItem>();
    encrypted->setTag("Key");
    encrypted->originalValueType = 'T';
    encrypted->value = allBytes;
    items.push_back(std::move(encrypted));
    auto hashed = std::make_unique<TextItem>("Hashed", u"fed to a digest");
    // The marker is set directly to show that the reader keeps '#'.
    hashed->marker = '#';
    items.push_back(std::move(hashed));
    auto composite = std::make_unique<CompositeItem>("Title");
    composite->addChild(new TextItem("Function", u"CEO"));
    auto inner = std::make_unique<CompositeItem>("Inner");
    // A NUL and both braces inside a hex-written value nested two levels deep.
    inner->addChild(new BinaryItem("Raw", std::string("\0}{", 3), 'H'));
    composite->addChild(std::move(inner));
    items.push_back(std::move(composite));
    items.push_back(std::make_unique<SampleSignature>());
    return items;
}

TEST(ItemByteFormat, EveryKindRoundTripsInEveryRepresentation)
{
    for (const auto& original : sampleItems())
    {
        for (int representation : { 'B', '6', 'H', 'E' })
        {
            // The representation is changed on the original for each pass; the written bytes then
            // become the reference for the read-back item.
            original->representation = representation;
            const std::string bytes = binarySerializerOut(*original, nullptr);
            SCOPED_TRACE(bytes.substr(0, 40));
            auto back = readOneItem(bytes);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->valueType(), original->valueType());
            EXPECT_EQ(back->getTag(), original->getTag());
            EXPECT_EQ(back->marker, original->marker);
            EXPECT_EQ(back->byteRepresentation(), representation);
            EXPECT_EQ(back->getValueBytes(nullptr), original->getValueBytes(nullptr));
            // Writing the read item again must give the identical bytes, not just an equal value.
            EXPECT_EQ(binarySerializerOut(*back, nullptr), bytes);
            if (original->valueType() == 'C')
            {
                // Composite kinds come back as plain composites.
                EXPECT_EQ(typeid(*back), typeid(CompositeItem));
            }
            else
            {
                EXPECT_EQ(typeid(*back), typeid(*original));
            }
        }
    }
}

TEST(ItemByteFormat, ValuesWrittenInPlaceAreTheValueBytes)
{
    // Texts at every width of a unit, a lone surrogate and a pair, the integer bounds, hexadecimal of no byte and
    // of every digit: the writer's length and bytes are what the kind's value bytes and the codecs give.
    std::vector<std::unique_ptr<Item>> items;
    for (const std::u16string& text :
         { std::u16string(), std::u16string(u"\u007f\u0080"), std::u16string(u"\u07ff\u0800\uffff"),
           std::u16string(1, char16_t(0xD800)), std::u16string(u"\U0001F600 pair"), std::u16string(200, u'\u00e9') })
    {
        items.push_back(std::make_unique<TextItem>("Text", text));
    }
    for (std::int32_t number :
         { std::numeric_limits<std::int32_t>::min(), -1, 0, 9, 10, std::numeric_limits<std::int32_t>::max() })
    {
        items.push_back(std::make_unique<IntegerItem>("Number", number));
    }
    for (const std::string& bytes : { std::string(), std::string("\x00\x01\x9a\xff", 4), std::string(70, '\x5c') })
    {
        items.push_back(std::make_unique<BinaryItem>("Hexed", bytes, 'H'));
    }
    for (const auto& item : items)
    {
        const std::string value = item->getValueBytes(nullptr);
        // Only 'H' changes the bytes here; every value in this list is otherwise written raw.
        const std::string encoded = item->byteRepresentation() == 'H' ? kvutils::hexEncode(value, 0) : value;
        const std::string head = "{" + item->getTag() + "~" + std::string(1, static_cast<char>(item->valueType())) +
                                 std::string(1, static_cast<char>(item->byteRepresentation())) + " ";
        // The length is that of the encoded value. For example, the 4 bytes 00 01 9A FF are 8 hex
        // digits, as the check further down spells out.
        EXPECT_EQ(binarySerializerOut(*item, nullptr), head + std::to_string(encoded.size()) + " " + encoded + "}");
        std::string appended = "before";
        // appendValueBytes adds to what the string already holds and keeps the "before" prefix.
        item->appendValueBytes(appended, nullptr);
        EXPECT_EQ(appended, "before" + value);
    }
    // U+007F takes 1 byte, U+07FF takes 2, U+0800 takes 3, and the lone surrogate 0xD800 is
    // written as 3 bytes, giving the length 9.
    EXPECT_EQ(binarySerializerOut(TextItem("Text", u"\u007f\u07ff\u0800\xd800"), nullptr),
              "{Text~TB 9 \x7f\xdf\xbf\xe0\xa0\x80\xed\xa0\x80}");
    // Written as -2147483647 - 1 so the smallest int32 is formed without an overflowing literal;
    // its decimal form has 11 characters.
    EXPECT_EQ(IntegerItem("Number", -2147483647 - 1).getValueBytes(nullptr), "-2147483648");
    EXPECT_EQ(binarySerializerOut(BinaryItem("Hexed", std::string("\x00\x01\x9a\xff", 4), 'H'), nullptr),
              "{Hexed~BH 8 00019AFF}");
}

// One malformed input, with the exception class, code text and message expected from reading it.
struct ReaderFailureCase
{
    std::string bytes;
    std::string className;
    std::string codeText;
    std::string text;
};

TEST(ItemByteFormat, ReaderFailures)
{
    // Fits in 32 bits but is far larger than any input here, so reads run out of bytes rather than
    // failing to parse the length.
    const std::string huge = "4000000000";
    const ReaderFailureCase cases[] = {
        { "x", "keCorruptedDocument", "202", "expected '{' to mark start of item at offset '1'" },
        { "\t{Subject~TB 2 Hi}", "keCorruptedDocument", "202", "expected '{' to mark start of item at offset '1'" },
        // 0xFF is corruption, never the end of the document.
        { "\xFF{Subject~TB 2 Hi}", "keCorruptedDocument", "202", "expected '{' to mark start of item at offset '1'" },
        { " |\n\xFF", "keCorruptedDocument", "202", "expected '{' to mark start of item at offset '4'" },
        { "{A~TB 2 Hi}", "keCorruptedDocument", "203", "expected minimal 'TT*XX' at offset '1', read [A~TB]" },
        { "{", "keCorruptedDocument", "203", "expected minimal 'TT*XX' at offset '1', read []" },
        { "{Subject!TB 2 Hi}", "keCorruptedDocument", "204",
          "expected tag suffix like '~XX', '#XX', or '*XX' at offset '8', got [!TB]" },
        { "{Subject~~B 2 Hi}", "keCorruptedDocument", "205",
          "expected valueType C,S,B,I,P or T at offset'9', got [~]" },
        { "{Subject#SB 2 Hi}", "keCorruptedDocument", "205",
          "expected valueType C,S,B,I,P or T at offset'9', got [S]" },
        { "{Subject~TB x Hi}", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '4294967295'" },
        { "{Subject~TB", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '4294967295'" },
        { "{Subject~TB 2_Hi}", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '14'" },
        { "{Subject~TB 2", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '4294967295'" },
        // A length that does not fit 32 bits is corrupt.
        { "{Subject~TB 99999999999 Hi}", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '4294967295'" },
        { "{Subject~TB -2 Hi}", "keCorruptedDocument", "206",
          "expected space char next to item 'Subject' length field at offset '4294967295'" },
        // Cut short: the end of the input has no offset of its own.
        { "{Subject~TB 2 Hi", "keCorruptedDocument", "207", "expected '}' to mark end of item at offset '4294967295'" },
        { "{Subject~TB 2 Hi \r\n|", "keCorruptedDocument", "207",
          "expected '}' to mark end of item at offset '4294967295'" },
        { "{Subject~TB 2 Hi]", "keCorruptedDocument", "207", "expected '}' to mark end of item at offset '17'" },
        { "{Subject~TB 5 Hi", "keCorruptedDocument", "207", "expected '}' to mark end of item at offset '4294967295'" },
        { "{Data~BB 5 abc", "keCorruptedDocument", "102",
          "unable to read all '5'bytes from the input stream; got only '3' bytes" },
        { "{Data~BB " + huge + " abc}", "keCorruptedDocument", "102",
          "unable to read all '" + huge + "'bytes from the input stream; got only '4' bytes" },
        // A forged length for an encoded value reads what is there.
        { "{Data~B6 " + huge + " SGk=}", "keCorruptedDocument", "207",
          "expected '}' to mark end of item at offset '4294967295'" },
        { "{Subject~TX 2 Hi}", "keSystemError", "301",
          "item with Tag 'TARNIL' of class 'Tarnil' is missing an implementation for the member function "
          "'indentedSerializerIn(ByteRepresentation::=X)'" },
        { "{_Sub~TB 2 Hi}", "keInvalidOperation", "001",
          "item::setTag() got invalid tag value '_Sub'. Tag must be minimum one char from the subset [a-zA-Z0-9_%], "
          "not starting and not ending in a '%' or '_'" },
        { "{Count~IB 2 1x}", "keCorruptedDocument", "104",
          "at IntegerItem 'Count' expected numerical value but got[x] inside value" },
        { "{At~UB 3 abc}", "keCorruptedDocument", "108",
          "expected 25 bytes date time formatted as 'YYYY-MM-DDThh:mm:ss{+/-}hh:mm' but got to read '3' bytes" },
        { "{Box~CB 9 {Inner~TB }}", "keCorruptedDocument", "206",
          "expected space char next to item 'Inner' length field at offset '4294967295'" },
        { "{Box~CB " + huge + " {Inner~TB 1 x}}", "keCorruptedDocument", "202",
          "expected '{' to mark start of item at offset '34'" },
    };
    for (const auto& testCase : cases)
    {
        // failureOf runs the read and captures the thrown exception; the input is printed with any
        // mismatch.
        const auto failure = failureOf([&] { readOneItem(testCase.bytes); });
        EXPECT_EQ(failure.message, messageOf(testCase.className, testCase.codeText, testCase.text)) << testCase.bytes;
    }
}

TEST(ItemByteFormat, CutShortDocumentInMemoryNamesNoOffset)
{
    // Read from memory, as documents are, and cut inside a nested item.
    const std::string cut = "{Subject~TB 2 Hi}{Box~CB 40 {Inner~TB 2 Hi";
    // Read the way documents are, from one string; the cut falls inside the nested Inner item.
    const auto failure = failureOf([&] { tarniltest::readRoot("KVX", cut); });
    EXPECT_EQ(failure.message,
              messageOf("keCorruptedDocument", "207", "expected '}' to mark end of item at offset '4294967295'"));
}

TEST(ItemByteFormat, UnknownRepresentationFailsAfterLengthAndBlank)
{
    std::istringstream stream("{Subject~TX 2 Hi}");
    EXPECT_EQ(failureOf([&] { itemReader(stream); }).code, 301);
    // 14 is the position just past "{Subject~TX 2 ". The unknown representation is only acted on
    // after the length and its blank are consumed, before any value byte.
    EXPECT_EQ(stream.tellg(), 14);
}

TEST(ItemByteFormat, ValueTypesOutsideTheMessageAreRead)
{
    // A range value is 51 bytes: two 25-byte timestamps joined by '/'.
    auto range = readOneItem("{R1~RB 51 2021-01-01T00:00:00+00:00/2021-01-02T00:00:00+00:00}");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->valueType(), 'R');
    auto at = readOneItem("{At~UB 25 2021-01-01T00:00:00+05:45}");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->valueType(), 'U');
    // An encrypted item keeps whatever letter it stands for.
    auto encrypted = readOneItem("{Key*XB 3 abc}");
    ASSERT_NE(encrypted, nullptr);
    // The reader takes 'X' after '*' even though 'X' is not in the valid-type list of error 205.
    EXPECT_EQ(encrypted->valueType(), 'X');
    EXPECT_EQ(encrypted->marker, '*');
}

// Builds depth levels with the leaf innermost, each level wrapping the one before with its exact
// byte length. For example, nested(2) is "{Level~CB 13 {Leaf~TB 1 x}}".
std::string nested(int depth)
{
    std::string bytes = "{Leaf~TB 1 x}";
    for (int level = 1; level < depth; ++level)
    {
        bytes = "{Level~CB " + std::to_string(bytes.size()) + " " + bytes + "}";
    }
    return bytes;
}

TEST(ItemByteFormat, NestingDepthIsCapped)
{
    // Exactly maxNestingDepth levels still read.
    EXPECT_NE(readOneItem(nested(maxNestingDepth)), nullptr);
    const auto failure = failureOf([&] { readOneItem(nested(maxNestingDepth + 1)); });
    // One level more fails with the ordinary "expected '}'" error (207), not a separate depth
    // error.
    EXPECT_EQ(failure.code, 207);
    // The innermost item's '{' is the 65th; its offset follows the 64 opening heads.
    const std::string bytes = nested(maxNestingDepth + 1);
    const std::size_t innermost = bytes.find("{Leaf");
    // Offsets in messages count from 1 (the first byte of "x" is offset '1' above), so the
    // innermost '{' at index innermost is reported as innermost + 1.
    EXPECT_EQ(failure.message,
              messageOf("keCorruptedDocument", "207",
                        "expected '}' to mark end of item at offset '" + std::to_string(innermost + 1) + "'"));
    // A deep attack fails the same way instead of exhausting the stack.
    std::string attack;
    // 100000 unclosed heads, far past the cap, must stop at the cap with the same code.
    for (int level = 0; level < 100000; ++level)
    {
        attack += "{Deep~CB 5 ";
    }
    EXPECT_EQ(failureOf([&] { tarniltest::readRoot("KVX", attack); }).code, 207);
}

TEST(ItemByteFormat, DocumentBytesWithTrailingSeparatorsReadTheSame)
{
    CompositeItem root("KVX");
    root.addChild(new TextItem("Subject", u"Hi"));
    root.addChild(new IntegerItem("Count", 3));
    // A root's value bytes are its children's byte forms, with no head of the root itself.
    const std::string bytes = root.getValueBytes(nullptr);
    for (const std::string tail : { "", "\n", "   ", "\r\n|" })
    {
        // Trailing separators after the last child add no children and change no bytes.
        auto back = tarniltest::readRoot("KVX", bytes + tail);
        EXPECT_EQ(back->getValueBytes(nullptr), bytes);
        EXPECT_EQ(back->getChildren().size(), 2u);
    }
}

TEST(ItemByteFormat, WriterRefusesUnknownRepresentation)
{
    TextItem text("Subject", u"Hi");
    // 'Q' is not a representation the writer knows.
    text.representation = 'Q';
    const auto failure = failureOf([&] { binarySerializerOut(text, nullptr); });
    EXPECT_EQ(failure.message, messageOf("keSystemError", "301",
                                         "item with Tag 'TARNIL' of class 'Tarnil' is missing an implementation for "
                                         "the member function 'binarySerializerOut(ByteRepresentation::=Q)'"));
    // Writing into a shared buffer leaves nothing of the failed item behind.
    std::string out = "prefix";
    CompositeItem box("Box");
    box.addChild(new TextItem("Good", u"g"));
    // The failing item is the second child, so "{Good~TB 1 g}" would already have been written
    // before the failure.
    box.addClone(text);
    EXPECT_THROW(appendSerializedItem(out, box, nullptr), keSystemError);
    // Only the prefix remains: the writer takes back everything it appended for the failed item.
    EXPECT_EQ(out, "prefix");
}
} // namespace
