/*
 * Checks the schema table that buildDocumentSchema builds and the lookups that find a sequence
 * list for a tag, either by exact key or by a key read as a regular expression over the whole tag.
 * The tests count the table's keys and lists and compare lookups with a reference that runs the
 * regex engine. They check that a digit-run shortcut gives the regex's answer and write composites
 * through the table, so that list order and occurrence bounds are enforced. SequenceLookupScope,
 * addSchemaEntry and the process-wide install and query functions are covered too.
 */
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TagPatternMatch.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

using namespace kvdoc;
using tarniltest::failureOf;

namespace
{
class DocumentSchemaTable : public ::testing::Test
{
protected:
    // Each test gets its own freshly built table, so a key inserted in one test does not reach the
    // others.
    std::unique_ptr<DocumentSchema> schema = buildDocumentSchema();
};

TEST_F(DocumentSchemaTable, HasTheThirtySevenKeys)
{
    EXPECT_EQ(schema->size(), 37u);
    std::size_t longest = 0;
    std::vector<std::string> longestKeys;
    for (const auto& entry : *schema)
    {
        // No key in the built table maps to a null list.
        ASSERT_NE(entry.second, nullptr) << entry.first;
        // A longer list empties the tie list; the equality check that follows then records it, so
        // ties keep the table's iteration order.
        if (entry.second->size() > longest)
        {
            longest = entry.second->size();
            longestKeys.clear();
        }
        if (entry.second->size() == longest)
        {
            longestKeys.push_back(entry.first);
        }
    }
    // Two keys tie at 13 elements.
    EXPECT_EQ(longest, 13u);
    EXPECT_EQ(longestKeys, (std::vector<std::string> { "Doc%Signature", "Signature" }));
    const SequenceSchema& root = *schema->at("KVX");
    ASSERT_EQ(root.size(), 10u);
    EXPECT_EQ(root.front().tag, "Doc%Content");
    EXPECT_EQ(root.back().tag, "(Local|Rcp|Snd)%Token");
    // The token element's upper bound is the largest int.
    EXPECT_EQ(root.back().maxOcc, 2147483647);
}

struct LookupCase
{
    const char* tag;
    const char* expectedKey; // null: no list
};

TEST_F(DocumentSchemaTable, FindsListsByTagOrPattern)
{
    // Exact keys are found directly, and pattern keys must match the whole tag. "Record%" lacks a
    // digit and "Record%1a" ends in a letter. "Doc%Content" is an element of the root list but not
    // a key.
    const LookupCase cases[] = {
        { "Record%1", "Record%\\d+" },
        { "Record%0012", "Record%\\d+" },
        { "Event%3%Signature", "Event%\\d+%Signature" },
        { "Event%12%Addressee", "Event%\\d+%Addressee" },
        { "Record%", nullptr },
        { "Record%1a", nullptr },
        { "Doc%Content", nullptr },
        { "CommunicationAddress", nullptr },
        { "KVX", "KVX" },
        { "Part", "Part" },
    };
    for (const auto& testCase : cases)
    {
        const SequenceSchema* found = findSequenceSchema(*schema, testCase.tag);
        if (testCase.expectedKey == nullptr)
        {
            EXPECT_EQ(found, nullptr) << testCase.tag;
        }
        else
        {
            EXPECT_EQ(found, schema->at(testCase.expectedKey).get()) << testCase.tag;
        }
    }
}

// Compares two lists element by element on tag, minOcc and maxOcc.
bool sameElements(const SequenceSchema& left, const SequenceSchema& right)
{
    if (left.size() != right.size())
    {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index)
    {
        if (left[index].tag != right[index].tag || left[index].minOcc != right[index].minOcc ||
            left[index].maxOcc != right[index].maxOcc)
        {
            return false;
        }
    }
    return true;
}

TEST_F(DocumentSchemaTable, SharedRowsAreEqualButSeparateLists)
{
    const std::pair<const char*, const char*> twins[] = {
        { "Part", "MainPart" },         { "Local%Note", "Local%Token" },  { "Rcp%Token", "Local%Token" },
        { "Snd%Token", "Local%Token" }, { "Token", "Local%Token" },       { "Sender", "Signatory" },
        { "SignedBy", "Signatory" },    { "Signature", "Doc%Signature" },
    };
    for (const auto& twin : twins)
    {
        EXPECT_TRUE(sameElements(*schema->at(twin.first), *schema->at(twin.second))) << twin.first;
        // The content is equal but the objects are separate, so changing one list leaves its twin
        // alone.
        EXPECT_NE(schema->at(twin.first).get(), schema->at(twin.second).get()) << twin.first;
    }
}

// Builds a token composite holding a VersionTag child, which itself holds Version and Marker, plus
// an Owner child only when withOwner is set.
std::unique_ptr<CompositeItem> tokenTagged(const char* tag, bool withOwner)
{
    auto versionTag = std::make_unique<CompositeItem>("VersionTag");
    versionTag->addChild(new IntegerItem("Version", 1));
    versionTag->addChild(new BinaryItem("Marker", std::string("abcd"), 'H'));
    auto token = std::make_unique<CompositeItem>(tag);
    token->addChild(std::move(versionTag));
    if (withOwner)
    {
        token->addChild(new TextItem("Owner", u"me"));
    }
    return token;
}

TEST_F(DocumentSchemaTable, RootPicksTokensByPattern)
{
    CompositeItem root("KVX");
    auto content = std::make_unique<CompositeItem>("Doc%Content");
    content->addChild(new TextItem("Anything", u"goes"));
    root.addChild(std::move(content));
    // Tokens are added in Snd, Local, Rcp order; the checks below expect Local, Rcp, Snd in the
    // output.
    for (const char* token : { "Snd%Token", "Local%Token", "Rcp%Token" })
    {
        root.addChild(tokenTagged(token, true));
    }
    root.addChild(tokenTagged("Local%Note", true));
    const std::string bytes = root.getValueBytes(schema.get());
    // Doc%Content, the root list's first element, is written first.
    EXPECT_EQ(bytes.find("{Doc%Content~"), 0u);
    EXPECT_LT(bytes.find("{Local%Note"), bytes.find("{Local%Token"));
    EXPECT_LT(bytes.find("{Local%Token"), bytes.find("{Rcp%Token"));
    EXPECT_LT(bytes.find("{Rcp%Token"), bytes.find("{Snd%Token"));

    // Nested composites are checked against their own lists.
    CompositeItem withBadToken("KVX");
    withBadToken.addClone(root.findChild("Doc%Content"));
    // This token has no Owner, so the token's own list fails on the Owner minimum of 1, although
    // the root list is satisfied.
    withBadToken.addChild(tokenTagged("Rcp%Token", false));
    EXPECT_EQ(failureOf([&] { withBadToken.getValueBytes(schema.get()); }).message,
              tarniltest::messageOf("keSchemaViolation", "208",
                                    "the Composite Item 'Rcp%Token' contains [0] elements matching the schema element "
                                    "spec [Owner], less than the minOcc[1] specified in the sequence schema"));

    // "Token" is a key of the table but fits no element of the root list, so the root picks one
    // child fewer than it holds.
    root.addChild(tokenTagged("Token", true));
    EXPECT_EQ(failureOf([&] { root.getValueBytes(schema.get()); }).code, 209);
}

TEST_F(DocumentSchemaTable, ManyChildrenAreWrittenInTheListsOrder)
{
    // More children than a small composite holds, fitting an element given by a regular expression.
    CompositeItem journal("Doc%Journal");
    const char* const kinds[] = { "Document", "Addressee", "Signature" };
    // Numbers are added from 40 down, and the kind is the number mod 3, so Event%40 is an
    // Addressee and Event%39 a Document. The composite still stores them in key byte order, where
    // "Event%1%" precedes "Event%10%" because '%' is below '0'.
    for (int number = 40; number >= 1; --number)
    {
        journal.addChild(new TextItem("Event%" + std::to_string(number) + "%" + kinds[number % 3], u"x"));
    }
    journal.addChild(new IntegerItem("VersionTag", 7));
    // The expected bytes put VersionTag first and then every event in the composite's key order,
    // each written whole by binarySerializerOut.
    std::string expected = "{VersionTag~IB 1 7}";
    for (const auto& child : journal.getChildren())
    {
        if (child.first != "VersionTag")
        {
            expected += binarySerializerOut(*child.second, nullptr);
        }
    }
    EXPECT_EQ(journal.getValueBytes(schema.get()), expected);

    // A second VersionTag exceeds its upper bound of 1.
    journal.addChild(new IntegerItem("VersionTag", 8));
    EXPECT_EQ(failureOf([&] { journal.getValueBytes(schema.get()); }).message,
              tarniltest::messageOf("keSchemaViolation", "208",
                                    "the Composite Item 'Doc%Journal' contains [2] elements matching the schema "
                                    "element spec [VersionTag], more than the maxOcc[1] specified in the sequence "
                                    "schema"));
    journal.removeAll("VersionTag");
    journal.addChild(new IntegerItem("VersionTag", 7));
    // Event%41%Other fits no element, so 41 of the 42 children are picked: 40 events and one
    // VersionTag.
    journal.addChild(new TextItem("Event%41%Other", u"x"));
    EXPECT_EQ(failureOf([&] { journal.getValueBytes(schema.get()); }).message,
              tarniltest::messageOf("keSchemaViolation", "209",
                                    "the sequence schema for Composite Item 'Doc%Journal' is only picking [41] "
                                    "elements versus the total [42] present in the document; all elements must be "
                                    "matched by the schema"));
}

TEST_F(DocumentSchemaTable, RootWithoutContentCannotBeWritten)
{
    CompositeItem root("KVX");
    // An empty KVX fails on the first element, Doc%Content, whose minimum is 1.
    const auto failure = failureOf([&] { root.getValueBytes(schema.get()); });
    EXPECT_EQ(failure.message, tarniltest::messageOf("keSchemaViolation", "208",
                                                     "the Composite Item 'KVX' contains [0] elements matching the "
                                                     "schema element spec [Doc%Content], less than the minOcc[1] "
                                                     "specified in the sequence schema"));
}

// Numbered tags are matched without the regex engine; every answer must be the one the regex gives.
const char* const numberedTags[] = {
    "Record%1",
    "Record%0012",
    "Record%10000",
    "Record%",
    "Record%1a",
    "Record%a1",
    "Record%12%",
    "Record1",
    "record%1",
    "Record%%1",
    "Record%123456789",
    "Path%7",
    "Path%",
    "Event%3%Document",
    "Event%12%Addressee",
    "Event%12%Sign",
    "Event%%Signature",
    "Event%1%Signature2",
    "Doc%Content",
    "",
    "Unit%12",
    "Unit%1%2",
    "Unit%12x",
    "A12",
    "A1",
};
// Besides plain \d+ runs, these patterns put two runs side by side or a digit after a run, which
// needs backtracking. "Unit%12" fits "Unit%\d+2" with the run taking only "1", and "A12" fits
// "A\d+\d+" while "A1" does not.
const char* const numberedPatterns[] = {
    "Record%\\d+", "Path%\\d+", "Event%\\d+%Document", "Event%\\d+%Addressee", "Event%\\d+%Signature", "Unit%\\d+2",
    "A\\d+\\d+",   "\\d+",      "Record%\\d+%",        "Unit%\\d+%\\d+",
};

TEST(DocumentSchema, NumberedPatternsAnswerAsTheRegexDoes)
{
    for (const char* pattern : numberedPatterns)
    {
        for (const char* tag : numberedTags)
        {
            // A value means the shortcut handles the pattern, and it must then agree with both the
            // regex and tagFitsPattern.
            const std::optional<bool> fits = fitsDigitRunPattern(tag, pattern);
            ASSERT_TRUE(fits.has_value()) << pattern;
            EXPECT_EQ(*fits, matchesWholeText(tag, cachedPattern(pattern))) << tag << " ~ " << pattern;
            EXPECT_EQ(tagFitsPattern(tag, pattern), *fits) << tag << " ~ " << pattern;
        }
    }
    // Alternation, \d*, lazy \d+?, counted \d{2} and a single \d are outside the shortcut, which
    // answers with no value.
    for (const char* other : { "(Local|Rcp|Snd)%Token", "Path%\\d*", "Path%\\d+?", "Path%\\d{2}", "Path%\\d" })
    {
        EXPECT_FALSE(fitsDigitRunPattern("Path%12", other).has_value()) << other;
    }
}

TEST_F(DocumentSchemaTable, LookupGivesTheEntryTheRegexRuleGives)
{
    for (const char* tag : numberedTags)
    {
        // The reference rule takes an exact key first, and otherwise the first key in iteration
        // order whose regex fits the whole tag; the loop condition stops at the first hit.
        const SequenceSchema* expected = nullptr;
        auto exact = schema->find(tag);
        if (exact != schema->end())
        {
            expected = exact->second.get();
        }
        for (auto entry = schema->begin(); expected == nullptr && entry != schema->end(); ++entry)
        {
            if (matchesWholeText(tag, cachedPattern(entry->first)))
            {
                expected = entry->second.get();
            }
        }
        EXPECT_EQ(findSequenceSchema(*schema, tag), expected) << tag;
    }
}

TEST_F(DocumentSchemaTable, LookupInAScopeAnswersAsWithout)
{
    std::vector<std::string> tags(std::begin(numberedTags), std::end(numberedTags));
    for (const auto& entry : *schema)
    {
        tags.push_back(entry.first);
    }
    for (const char* other : { "Event%7%Document", "Event%7%Signature", "Path%3", "Protocol", "NoSuchKey", "KVX" })
    {
        tags.emplace_back(other);
    }
    // Answers without any scope are collected first, to compare against inside the scopes.
    std::vector<const SequenceSchema*> unscoped;
    for (const auto& tag : tags)
    {
        unscoped.push_back(findSequenceSchema(*schema, tag));
    }

    // A second schema whose only pattern key gives another list.
    DocumentSchema other;
    // A one-element list followed by the empty-tag terminator.
    const SchemaElementSpec recordList[] = { { "Stamp", 1, 1 }, { "", 0, 0 } };
    other.insert(addSchemaEntry("Record%\\d+", recordList));
    {
        const SequenceLookupScope outer(schema.get());
        const SequenceLookupScope inner(&other); // the outer scope stays in charge
        for (std::size_t index = 0; index < tags.size(); ++index)
        {
            EXPECT_EQ(findSequenceSchema(*schema, tags[index]), unscoped[index]) << tags[index];
        }
        // While the outer scope is active, lookups in other still find other's own entry and miss
        // tags it has no key for.
        EXPECT_EQ(findSequenceSchema(other, "Record%12"), other.begin()->second.get());
        EXPECT_EQ(findSequenceSchema(other, "Event%7%Document"), nullptr);
    }
    {
        const SequenceLookupScope only(&other);
        EXPECT_EQ(findSequenceSchema(other, "Record%12"), other.begin()->second.get());
        // Under a scope for other alone, lookups in the full table still return the table's own
        // Record list.
        EXPECT_EQ(findSequenceSchema(*schema, "Record%12"), schema->at("Record%\\d+").get());
    }

    // Nothing stays behind a scope: a key added afterwards is found.
    schema->insert(addSchemaEntry("Zone%\\d+", recordList));
    EXPECT_EQ(findSequenceSchema(*schema, "Zone%4"), schema->at("Zone%\\d+").get());
    const SequenceLookupScope again(schema.get());
    // A scope opened after the insert sees the new key and still finds the older pattern key.
    EXPECT_EQ(findSequenceSchema(*schema, "Zone%4"), schema->at("Zone%\\d+").get());
    EXPECT_EQ(findSequenceSchema(*schema, "Record%4"), schema->at("Record%\\d+").get());
}

TEST(DocumentSchema, AddSchemaEntryStopsAtTheEndEntry)
{
    // The numbers of an end entry are ignored; a list holding only that entry is empty.
    const SchemaElementSpec onlyEnd[] = { { "", 5, 5 } };
    EXPECT_TRUE(addSchemaEntry("Empty", onlyEnd).second->empty());
    const SchemaElementSpec two[] = { { "Aa", 1, 1 }, { "Bb", 0, 3 }, { "", 9, 9 }, { "Cc", 1, 1 } };
    // Reading stops at the empty tag, so "Cc" after it is dropped.
    const auto entry = addSchemaEntry("Box", two);
    EXPECT_EQ(entry.first, "Box");
    ASSERT_EQ(entry.second->size(), 2u);
    EXPECT_EQ((*entry.second)[1].tag, "Bb");
    EXPECT_EQ((*entry.second)[1].maxOcc, 3);
}

TEST(DocumentSchema, ProcessWideSchemaIsReplacedWhole)
{
    const DocumentSchema* installed = processDocumentSchema();
    ASSERT_NE(installed, nullptr);
    // After null is installed, the test expects an empty schema from processDocumentSchema, not a
    // null pointer.
    installDocumentSchema(nullptr);
    EXPECT_TRUE(processDocumentSchema()->empty());
    // A fresh table is installed, so the process-wide schema ends with all 37 keys again.
    installDocumentSchema(buildDocumentSchema());
    EXPECT_EQ(processDocumentSchema()->size(), 37u);
}
} // namespace
