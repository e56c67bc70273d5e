/*
 * Checks CompositeItem, a tagged item that holds child items filed by tag and writes them as one
 * string of braced child records. The tests build composites with addChild and addClone, read them
 * back with setValueBytes from a string or a length-bounded stream, and compare the getValueBytes
 * output. Without a schema, children come out in unsigned byte order of their keys, and children
 * with equal keys keep insertion order. A DocumentSchema passed to getValueBytes orders children
 * by the list kept for the composite's tag and enforces each element's occurrence bounds, nested
 * composites included. Failures are caught with failureOf and compared by code or by the text
 * messageOf builds.
 */
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

using namespace kvdoc;
using tarniltest::failureOf;
using tarniltest::messageOf;

namespace
{
// Gathers getTag() of each child in stored order; after setTag this is the new tag, not the key
// the child is filed under.
std::vector<std::string> childTags(const CompositeItem& composite)
{
    std::vector<std::string> tags;
    for (const auto& child : composite.getChildren())
    {
        tags.push_back(child.second->getTag());
    }
    return tags;
}

// Serializes with no schema; for a TextItem the tests expect the bare text, as "first" for
// u"first".
std::string textOf(const Item& item)
{
    return item.getValueBytes(nullptr);
}

/** A schema with one list under key, made of the given elements. */
DocumentSchema schemaWith(const std::string& key, std::vector<SchemaElementSpec> elements)
{
    // addSchemaEntry reads elements up to the first one with an empty tag, so this terminator must
    // come last; elements is taken by value, so the caller's vector is not lengthened.
    elements.push_back(SchemaElementSpec { "", 0, 0 });
    DocumentSchema schema;
    schema.insert(addSchemaEntry(key, elements.data()));
    return schema;
}

TEST(CompositeItem, ChildrenSortByUnsignedBytesThenInsertion)
{
    CompositeItem box("Box");
    // Unsigned byte order puts digits before upper case and upper case before lower case. The
    // second bytes '%' (0x25), '1' (0x31), '_' (0x5F) and 'b' (0x62) order the four A-tags, and
    // "Doc" precedes "Doc%Content" because it is a prefix of it.
    for (const char* tag : { "bb", "Ab", "A_b", "A%b", "A1b", "11", "Doc%Content", "Doc" })
    {
        box.addChild(new IntegerItem(tag, 0));
    }
    EXPECT_EQ(childTags(box),
              (std::vector<std::string> { "11", "A%b", "A1b", "A_b", "Ab", "Doc", "Doc%Content", "bb" }));
    // Offset zero shows that the output starts with the child keyed "11", the smallest key.
    EXPECT_EQ(box.getValueBytes(nullptr).find("{11~"), 0u);
}

TEST(CompositeItem, EqualTagsKeepInsertionOrder)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Note", u"first"));
    box.addChild(new TextItem("Alpha", u"a"));
    box.addChild(new TextItem("Note", u"second"));
    box.addChild(new TextItem("Note", u"third"));
    // Among equal tags, findChild returns the earliest inserted child.
    EXPECT_EQ(textOf(box.findChild("Note")), "first");
    EXPECT_EQ(box.count("Note"), 3);
    // Each record holds the tag, two letters after '~', the value's byte count and the value:
    // "second" has 6 bytes.
    EXPECT_EQ(box.getValueBytes(nullptr), "{Alpha~TB 1 a}{Note~TB 5 first}{Note~TB 6 second}{Note~TB 5 third}");
    const auto copy = box.clone();
    // The clone holds the same children in the same order, so its bytes match.
    EXPECT_EQ(copy->getValueBytes(nullptr), box.getValueBytes(nullptr));
}

TEST(CompositeItem, AddChildNullAndAddClone)
{
    CompositeItem box("Box");
    // A null child is ignored and the composite is still returned, so calls can be chained.
    EXPECT_EQ(&box.addChild(static_cast<Item*>(nullptr)), &box);
    EXPECT_TRUE(box.getChildren().empty());
    TextItem original("Note", u"x");
    box.addClone(original).addClone(original);
    EXPECT_EQ(box.count("Note"), 2);
    // Changing the source after addClone leaves the stored child as it was.
    original.value = u"changed";
    EXPECT_EQ(textOf(box.findChild("Note")), "x");
}

TEST(CompositeItem, ChangedTagKeepsOldKey)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Zeta", u"z"));
    box.addChild(new TextItem("Beta", u"b"));
    // setTag changes only the tag the child reports. The composite still files it under "Zeta", so
    // a lookup by the new tag misses and the child is still written after "Beta", now named
    // "Alpha".
    box.findChild("Zeta").setTag("Alpha");
    EXPECT_FALSE(box.contains("Alpha"));
    EXPECT_TRUE(box.contains("Zeta"));
    EXPECT_EQ(box.getValueBytes(nullptr), "{Beta~TB 1 b}{Alpha~TB 1 z}");
}

TEST(CompositeItem, FindChildOfMissingTagFails)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Zeta", u"z"));
    for (const char* missing : { "Alpha", "Zz", "Zet" })
    {
        // The three tags fall before "Zeta", just after it, and as its prefix, so only an exact
        // key is found. Each message names the missing tag and the composite's tag.
        const auto failure = failureOf([&] { box.findChild(missing); });
        EXPECT_EQ(failure.message, messageOf("keCorruptedDocument", "112",
                                             std::string("Item '") + missing +
                                                 "' is missing within Composite Item [Box], '1' in sequence"));
    }
}

TEST(CompositeItem, ReadingChildren)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Old", u"gone"));
    // Reading replaces all children, and empty bytes leave none.
    box.setValueBytes(std::string());
    EXPECT_TRUE(box.getChildren().empty());

    // Spaces and line breaks between and after records are skipped.
    box.setValueBytes("{A1~TB 1 a}  \n {B1~IB 2 12} \n");
    EXPECT_EQ(childTags(box), (std::vector<std::string> { "A1", "B1" }));

    std::istringstream stream("{A1~TB 1 a}");
    // A stream length of zero reads nothing, yet it still clears the children and leaves the
    // stream at its start.
    box.setValueBytes(stream, 0);
    EXPECT_TRUE(box.getChildren().empty());
    EXPECT_EQ(stream.tellg(), 0);

    // Children read before a failure stay.
    EXPECT_EQ(failureOf([&] { box.setValueBytes("{A1~TB 1 a}{B1~IB 1 x}"); }).code, 104);
    // The record "{B1~IB 1 x}" made reading fail; the A1 child read before it remains.
    EXPECT_EQ(childTags(box), (std::vector<std::string> { "A1" }));

    // The bytes may belong to a child that reading replaces.
    box.setValueBytes("{Inner~BB 11 {A1~TB 1 a}}");
    // innerBytes refers to the Inner child's value "{A1~TB 1 a}", whose 11 bytes match the count
    // in the record. The next call reads from it while replacing that very child.
    const std::string& innerBytes = dynamic_cast<BinaryItem&>(box.findChild("Inner")).value;
    box.setValueBytes(innerBytes);
    EXPECT_EQ(childTags(box), (std::vector<std::string> { "A1" }));
}

TEST(CompositeItem, ReadChildrenTakeChildOrder)
{
    // Children come in file order, equal tags in file order among themselves.
    CompositeItem box("Box");
    // Keys are written in byte order whatever the file order; the two Aa children keep file order,
    // value 2 before 4.
    box.setValueBytes("{Zz~IB 1 1}{Aa~IB 1 2}{Mm~IB 1 3}{Aa~IB 1 4}");
    EXPECT_EQ(box.getValueBytes(nullptr), "{Aa~IB 1 2}{Aa~IB 1 4}{Mm~IB 1 3}{Zz~IB 1 1}");

    // Also when reading fails half-way.
    EXPECT_EQ(failureOf([&] { box.setValueBytes("{Zz~IB 1 1}{Aa~IB 1 2}{Bb~IB 1 x}"); }).code, 104);
    // The Bb record fails on its value; Zz and Aa, read before it, stay and are kept in key order.
    EXPECT_EQ(childTags(box), (std::vector<std::string> { "Aa", "Zz" }));
    // The kept Zz child still holds its value 1.
    EXPECT_EQ(box.getInteger("Zz"), 1);
}

TEST(CompositeItem, PositionsStayOnTheirChildWhileOthersComeAndGo)
{
    CompositeItem box("Box");
    box.addChild(new IntegerItem("Bb", 1));
    box.addChild(new IntegerItem("Dd", 4));
    PositionPair run;
    // selectAll fills run with the positions of the children keyed "Bb" and returns how many there
    // are.
    ASSERT_EQ(box.selectAll(run, "Bb"), 1);
    // kept is a position in the children container. The steps below insert before and after it and
    // erase another child, and it must still lead to Bb=1.
    const ChildPosition kept = run.first;

    box.addChild(new IntegerItem("Aa", 0));
    box.addChild(new IntegerItem("Cc", 3));
    // The second Bb lands after the first because equal keys keep insertion order.
    box.addChild(new IntegerItem("Bb", 2));
    EXPECT_EQ(box.removeAll("Dd"), 1);

    std::vector<std::string> seen;
    for (auto position = kept; position != box.getChildren().end(); ++position)
    {
        seen.push_back(position->first + "=" + position->second->getValueBytes(nullptr));
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "Bb=1", "Bb=2", "Cc=3" }));
    // After Dd, the last key, is removed, both the element before end() and the first one in
    // reverse order are Cc.
    EXPECT_EQ(std::prev(box.getChildren().end())->first, "Cc");
    EXPECT_EQ(box.getChildren().rbegin()->first, "Cc");
}

TEST(CompositeItem, RenamedChildKeepsItsKeyInClonesAndLookups)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Mm", u"m"));
    box.addChild(new TextItem("Zz", u"z"));
    box.findChild("Mm").setTag("Aa");
    box.findChild("Mm").setTag("Bb");

    // The clone keeps both the filing key "Mm" and the renamed tag "Bb".
    auto copy = box.clone();
    auto& cloned = dynamic_cast<CompositeItem&>(*copy);
    for (const CompositeItem* composite : { &box, &cloned })
    {
        EXPECT_TRUE(composite->contains("Mm"));
        EXPECT_FALSE(composite->contains("Bb"));
        EXPECT_EQ(composite->findChild("Mm").getTag(), "Bb");
        EXPECT_EQ(composite->count("Mm"), 1);
    }
    // A new child keyed Mm sits after the renamed one, and the renamed child is still written as
    // Bb at the Mm position.
    cloned.addChild(new TextItem("Mm", u"second"));
    EXPECT_EQ(cloned.getValueBytes(nullptr), "{Bb~TB 1 m}{Mm~TB 6 second}{Zz~TB 1 z}");
}

TEST(CompositeItem, ReadingFromStreamStopsAfterTheItemThatCrossesTheLength)
{
    CompositeItem box("Box");
    std::istringstream stream("{A1~TB 1 a}{B1~TB 1 b}{C1~TB 1 c}");
    // Records are read whole until the offset reaches the length. A1 ends at offset 11, below 12,
    // so B1 is read too; it ends at 22, where reading stops and C1 stays unread.
    box.setValueBytes(stream, 12);
    EXPECT_EQ(childTags(box), (std::vector<std::string> { "A1", "B1" }));
    EXPECT_EQ(stream.tellg(), 22);
}

class SchemaWriting : public ::testing::Test
{
protected:
    // The list for "Box" wants Xx exactly once, then Yy any number of times.
    const DocumentSchema schema = schemaWith("Box", { { "Xx", 1, 1 }, { "Yy", 0, unboundedOccurrences } });
    CompositeItem box { "Box" };
};

TEST_F(SchemaWriting, ChildrenComeOutInListOrder)
{
    box.addChild(new TextItem("Yy", u"1"));
    box.addChild(new TextItem("Xx", u"x"));
    box.addChild(new TextItem("Yy", u"2"));
    // With the schema, children follow the list, Xx then Yy; without it they follow key order,
    // which here gives the same result.
    EXPECT_EQ(box.getValueBytes(&schema), "{Xx~TB 1 x}{Yy~TB 1 1}{Yy~TB 1 2}");
    EXPECT_EQ(box.getValueBytes(nullptr), "{Xx~TB 1 x}{Yy~TB 1 1}{Yy~TB 1 2}");
}

TEST_F(SchemaWriting, CountsOutOfBounds)
{
    box.addChild(new TextItem("Yy", u"1"));
    // With no Xx child the lower bound fails; code 208 comes with both the lower and the upper
    // bound message.
    EXPECT_EQ(failureOf([&] { box.getValueBytes(&schema); }).message,
              messageOf("keSchemaViolation", "208",
                        "the Composite Item 'Box' contains [0] elements matching the schema element spec [Xx], less "
                        "than the minOcc[1] specified in the sequence schema"));
    // Two Xx children exceed the upper bound of 1.
    box.addChild(new TextItem("Xx", u"1"));
    box.addChild(new TextItem("Xx", u"2"));
    EXPECT_EQ(failureOf([&] { box.getValueBytes(&schema); }).message,
              messageOf("keSchemaViolation", "208",
                        "the Composite Item 'Box' contains [2] elements matching the schema element spec [Xx], more "
                        "than the maxOcc[1] specified in the sequence schema"));
}

TEST_F(SchemaWriting, EveryChildMustFitAnElement)
{
    box.addChild(new TextItem("Yy", u"1"));
    box.addChild(new TextItem("Xx", u"x"));
    box.addChild(new TextItem("Yy", u"2"));
    box.addChild(new TextItem("Zz", u"z"));
    // Zz fits no element, so the list picks 3 of the 4 children and writing fails.
    EXPECT_EQ(failureOf([&] { box.getValueBytes(&schema); }).message,
              messageOf("keSchemaViolation", "209",
                        "the sequence schema for Composite Item 'Box' is only picking [3] elements versus the total "
                        "[4] present in the document; all elements must be matched by the schema"));
    // Nested composites are checked too, through the writer.
    CompositeItem outer("Outer");
    // Outer has no list in this schema and is written plainly, but the Box clone inside it is
    // still checked against the Box list.
    outer.addClone(box);
    EXPECT_EQ(failureOf([&] { outer.getValueBytes(&schema); }).code, 209);
    // Without a schema no list is checked.
    EXPECT_NO_THROW(outer.getValueBytes(nullptr));
}

TEST_F(SchemaWriting, EmptyListAcceptsOnlyNoChildren)
{
    // With no elements, schemaWith gives a list holding only the terminator, so it accepts no
    // child.
    const DocumentSchema empty = schemaWith("Box", {});
    EXPECT_EQ(box.getValueBytes(&empty), "");
    box.addChild(new TextItem("Xx", u"x"));
    EXPECT_EQ(failureOf([&] { box.getValueBytes(&empty); }).message,
              messageOf("keSchemaViolation", "209",
                        "the sequence schema for Composite Item 'Box' is only picking [0] elements versus the total "
                        "[1] present in the document; all elements must be matched by the schema"));
}

TEST_F(SchemaWriting, CompositeWithoutListIsWrittenPlainly)
{
    CompositeItem other("Other");
    other.addChild(new TextItem("Zz", u"z"));
    other.addChild(new TextItem("Aa", u"a"));
    // No key for "Other" means key order is used.
    EXPECT_EQ(other.getValueBytes(&schema), "{Aa~TB 1 a}{Zz~TB 1 z}");
    DocumentSchema holdsNoList;
    // A key mapped to a null list is treated like no key.
    holdsNoList.emplace("Other", nullptr);
    EXPECT_EQ(other.getValueBytes(&holdsNoList), "{Aa~TB 1 a}{Zz~TB 1 z}");
}

TEST(CompositeItem, OverlappingElementsCountEachChildOnce)
{
    const DocumentSchema overlapping =
        schemaWith("Box", { { "A.*", 0, unboundedOccurrences }, { "Ab", 0, 1 }, { "Cc", 0, 1 } });
    CompositeItem box("Box");
    box.addChild(new TextItem("Ab", u"1"));
    box.addChild(new TextItem("Ac", u"2"));
    // The first element takes both children, in key order, so "Ab" takes none; its bounds of 0 to
    // 1 still hold.
    EXPECT_EQ(box.getValueBytes(&overlapping), "{Ab~TB 1 1}{Ac~TB 1 2}");

    // A child that fits no element is not hidden by one written twice.
    box.addChild(new TextItem("Dd", u"3"));
    // If Ab were counted by both elements, the picked count would be 3 and equal the total;
    // counting each child once leaves Dd unmatched, at 2 picked of 3.
    EXPECT_EQ(failureOf([&] { box.getValueBytes(&overlapping); }).code, 209);

    // An element whose children an earlier one took counts none.
    const DocumentSchema required = schemaWith("Box", { { "A.*", 0, unboundedOccurrences }, { "Ab", 1, 1 } });
    CompositeItem single("Box");
    single.addChild(new TextItem("Ab", u"1"));
    // "A.*" takes the only child first, so "Ab" counts 0 against its minimum of 1.
    EXPECT_EQ(failureOf([&] { single.getValueBytes(&required); }).code, 208);
}

class SampleToken : public CompositeItem
{
public:
    // A CompositeItem subclass whose constructor adds one Owner child.
    SampleToken() : CompositeItem("Local%Token") { addChild(new TextItem("Owner", u"me")); }
};

TEST(CompositeItem, CloneOfAKindIsAPlainComposite)
{
    SampleToken token;
    token.representation = 'H';
    token.marker = '#';
    // The test expects clone to drop the subclass and keep the tag, the representation and the
    // children, while marker goes back to '~' and the selection is a default position.
    const auto copy = token.clone();
    EXPECT_EQ(typeid(*copy), typeid(CompositeItem));
    EXPECT_EQ(copy->getTag(), "Local%Token");
    EXPECT_EQ(copy->byteRepresentation(), 'H');
    EXPECT_EQ(copy->marker, '~');
    EXPECT_EQ(copy->getValueBytes(nullptr), token.getValueBytes(nullptr));
    EXPECT_EQ(dynamic_cast<CompositeItem&>(*copy).selection.first, ChildPosition());
}

TEST(CompositeItem, MissingReaderOrWriterIsReported)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Aa", u"a"));
    // itemWriter and itemReader are process-wide. Each one is saved, cleared to get failure code
    // 301, and put back before the next step, so later tests can still read and write.
    const auto writer = itemWriter;
    itemWriter = nullptr;
    EXPECT_EQ(failureOf([&] { box.getValueBytes(nullptr); }).code, 301);
    itemWriter = writer;
    const auto reader = itemReader;
    itemReader = nullptr;
    EXPECT_EQ(failureOf([&] { box.setValueBytes("{Aa~TB 1 a}"); }).code, 301);
    itemReader = reader;
}
} // namespace
