/*
 * Tests path queries on composite items: selectAll, removeAll, getSingle and matchPredicate, plus
 * the exact-tag accessors. A path is a slash-separated list of steps. Each step is a regex that
 * must match a whole tag, with an optional bracketed predicate comparing a child path, or '.' for
 * the item itself, by ==, !=, =~ or !~. The $n placeholders take bound values compared as plain
 * bytes. The tests pin the match counts and the error codes 220 to 223, 213 and 112, along with
 * their messages.
 */
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

#include <boost/xpressive/regex_error.hpp>
#include <gtest/gtest.h>

using namespace kvdoc;
using tarniltest::failureOf;

namespace
{
// Hands each raw child pointer to addChild. The helpers below release their unique_ptr so their
// results fit this pointer list.
std::unique_ptr<CompositeItem> composite(const char* tag, std::vector<Item*> children)
{
    auto item = std::make_unique<CompositeItem>(tag);
    for (Item* child : children)
    {
        item->addChild(child);
    }
    return item;
}

CompositeItem* cell(int sequence, const char* role)
{
    return composite("SigningCell", { new IntegerItem("Sequence", sequence), new TextItem("Role", std::string(role)) })
        .release();
}

CompositeItem* versionTag(int sequence)
{
    return composite("VersionTag", { new IntegerItem("Sequence", sequence), new IntegerItem("Version", 1) }).release();
}

CompositeItem* token(const char* tag, const char* owner)
{
    return composite(tag, { new TextItem("Owner", std::string(owner)) }).release();
}

/** A document with the parts that the program's own paths look at. */
std::unique_ptr<CompositeItem> sampleDocument()
{
    // Holds two Doc%Signature parts, an index with cells 1 and 2, three tokens with differing
    // owners, a seal with a NaturalPerson, and a journal with events 0001, 0002 and 0012.
    auto document = composite(
        "KVX",
        { composite("Doc%Content", { composite("MainPart", { new TextItem("Label", std::string("Main")) }).release() })
              .release(),
          composite("Doc%SignaturesIndex", { versionTag(1), cell(1, "1-Consentor"), cell(2, "2-Contractor") })
              .release(),
          composite("Doc%Signature", { versionTag(1), cell(5, "1-Consentor") }).release(),
          composite("Doc%Signature", { versionTag(2), cell(2, "2-Contractor") }).release(),
          composite(
              "Snd%ServiceOrder",
              { composite("Addressees", { composite("Addressee", { cell(3, "1-Consentor") }).release() }).release() })
              .release(),
          token("Local%Token", "alice"), token("Rcp%Token", "bob]x"), token("Snd%Token", "alice"),
          composite("Snd%SenderSeal", { composite("Signatory", { new BinaryItem("Banner", std::string("banner"), 'H'),
                                                                 composite("NaturalPerson", {}).release() })
                                            .release() })
              .release(),
          composite("Doc%Journal",
                    { versionTag(3),
                      composite("Event%0001%Document", { new TextItem("Detail", std::string("Other")) }).release(),
                      composite("Event%0002%Document", { new TextItem("Detail", std::string("Document partition A")) })
                          .release(),
                      composite("Event%0012%Document", { new TextItem("Detail", std::string("Document partition B")) })
                          .release() })
              .release() });
    return document;
}

// Value bytes of the first match in a run; run.first points at a tag and item pair.
std::string valueAt(const PositionPair& run)
{
    return run.first->second->getValueBytes(nullptr);
}

TEST(PathQuery, PathsInUse)
{
    auto document = sampleDocument();
    PositionPair run;

    ASSERT_EQ(document->selectAll(run, "/Doc%Content/MainPart"), 1);
    EXPECT_EQ(run.first->second->getTag(), "MainPart");

    // '.' compares the matched item's own value. The signatures hold cells 5 and 2, so 2 matches
    // once and 3 finds nothing.
    ASSERT_EQ(document->selectAll(run, "Doc%Signature/SigningCell/Sequence[.==2]"), 1);
    EXPECT_EQ(valueAt(run), "2");
    EXPECT_EQ(document->selectAll(run, "Doc%Signature/SigningCell/Sequence[.==3]"), 0);
    ASSERT_EQ(document->selectAll(run, "Snd%ServiceOrder/Addressees/Addressee/SigningCell/Sequence[.==3]"), 1);

    ASSERT_EQ(document->selectAll(run, "Doc%SignaturesIndex/SigningCell[Sequence==2]/Role"), 1);
    EXPECT_EQ(valueAt(run), "2-Contractor");

    // The pattern covers only the Local and Rcp tokens, and only the Local token's owner equals
    // the literal.
    ASSERT_EQ(document->selectAll(run, "(Local|Rcp)%Token[Owner==alice]"), 1);
    EXPECT_EQ(run.first->second->getTag(), "Local%Token");

    // A predicate may reach into a nested path: only the second signature's VersionTag has
    // Sequence 2.
    ASSERT_EQ(document->selectAll(run, "/Doc%Signature[VersionTag/Sequence==2]"), 1);
    EXPECT_EQ(matchAsComposite(run.first)->getChildAs<CompositeItem>("SigningCell").getInteger("Sequence"), 2);

    ASSERT_EQ(document->selectAll(run, "/Snd%SenderSeal/Signatory/.*Person"), 1);
    EXPECT_EQ(run.first->second->getTag(), "NaturalPerson");

    auto& journal = document->getChildAs<CompositeItem>("Doc%Journal");
    // "000." fits events 0001 and 0002 but not 0012. Event 0001's Detail fails the regex, leaving
    // one match.
    ASSERT_EQ(journal.selectAll(run, "Event%000.%Document/Detail[.=~Document partition .*]"), 1);
    EXPECT_EQ(valueAt(run), "Document partition A");

    auto command = composite("KXC", { composite("DirectoryEntries", { composite("DirectoryEntry", {}).release(),
                                                                      composite("DirectoryEntry", {}).release() })
                                          .release(),
                                      composite("Files", { new TextItem("FileId", std::string("f1")) }).release() });
    // Both DirectoryEntry children lie in one run, so a single selectAll counts 2.
    EXPECT_EQ(command->selectAll(run, "/DirectoryEntries/DirectoryEntry"), 2);
    EXPECT_EQ(command->selectAll(run, "/Files/FileId"), 1);
}

TEST(PathQuery, WalkingTheSelectionOfTheDocument)
{
    auto document = sampleDocument();
    // Selecting into the document's own selection lets matchListBegin and matchListEnd walk the
    // matches in order.
    ASSERT_EQ(document->selectAll(document->selection, "Doc%Signature"), 2);
    std::vector<std::int32_t> sequences;
    for (auto position = document->matchListBegin(); position != document->matchListEnd(); ++position)
    {
        CompositeItem* signature = matchAsComposite(position);
        ASSERT_NE(signature, nullptr);
        sequences.push_back(signature->getChildAs<CompositeItem>("VersionTag").getInteger("Sequence"));
    }
    EXPECT_EQ(sequences, (std::vector<std::int32_t> { 1, 2 }));
    auto leaves = composite("Box", { new TextItem("Aa", std::string("x")) });
    ASSERT_EQ(leaves->selectAll(leaves->selection, "Aa"), 1);
    // A match that is not a composite gives nullptr rather than failing.
    EXPECT_EQ(matchAsComposite(leaves->matchListBegin()), nullptr);
}

TEST(PathQuery, BoundValuesAreComparedAsBytes)
{
    auto document = sampleDocument();
    PositionPair run;
    // Characters that would end a literal or form a pattern are only bytes here.
    ASSERT_EQ(document->selectAll(run, "(Local|Rcp)%Token[Owner==$1]", { "bob]x" }), 1);
    EXPECT_EQ(run.first->second->getTag(), "Rcp%Token");
    EXPECT_EQ(document->selectAll(run, "(Local|Rcp)%Token[Owner==$1]", { "al.*" }), 0);
    ASSERT_EQ(document->selectAll(run, "Doc%SignaturesIndex/SigningCell[Sequence==$1]/Role", { kvutils::toString(2) }),
              1);
    EXPECT_EQ(valueAt(run), "2-Contractor");
    EXPECT_EQ(document->getSingle<TextItem>("Doc%SignaturesIndex/SigningCell[Sequence==$1]/Role", { "1" })->value,
              u"1-Consentor");
    // Only the Rcp token's owner differs from the bound value, so one token is removed and the Snd
    // token stays.
    EXPECT_EQ(document->removeAll("(Local|Rcp|Snd)%Token[Owner!=$1]", { "alice" }), 1);
    EXPECT_FALSE(document->contains("Rcp%Token"));

    // A bound value is never a pattern, and every placeholder needs a value.
    EXPECT_EQ(failureOf([&] { document->selectAll(run, "Local%Token[Owner=~$1]", { "a.*" }); }).code, 223);
    EXPECT_EQ(failureOf([&] { document->selectAll(run, "Local%Token[Owner==$2]", { "alice" }); }).code, 223);
    // Without values the text "$1" is an ordinary literal.
    EXPECT_EQ(document->selectAll(run, "Local%Token[Owner==$1]"), 0);
}

TEST(PathQuery, EmptyCompositeAndPathForms)
{
    CompositeItem empty("Box");
    PositionPair run;
    EXPECT_EQ(empty.selectAll(run, "Aa"), 0);
    EXPECT_EQ(empty.removeAll("Aa"), 0);
    // The bad tag pattern throws even with no children to test, so the pattern is compiled before
    // any child is visited.
    EXPECT_THROW(empty.selectAll(run, "Aa("), boost::xpressive::regex_error);

    auto document = sampleDocument();
    // A leading slash, a trailing slash and a doubled slash all select the same item.
    for (const char* path :
         { "/Doc%Content/MainPart", "Doc%Content/MainPart", "Doc%Content/MainPart/", "Doc%Content//MainPart" })
    {
        ASSERT_EQ(document->selectAll(run, path), 1) << path;
        EXPECT_EQ(run.first->second->getTag(), "MainPart") << path;
    }
    // An empty path and a lone slash match nothing, and removing by an empty path removes nothing.
    EXPECT_EQ(document->selectAll(run, ""), 0);
    EXPECT_EQ(document->selectAll(run, "/"), 0);
    EXPECT_EQ(document->removeAll(""), 0);
}

TEST(PathQuery, TagPatternsMatchWholeTags)
{
    auto document = sampleDocument();
    PositionPair run;
    EXPECT_EQ(document->selectAll(run, "Doc%Signature"), 2);
    // Doc%Signature and Doc%SignaturesIndex sort together.
    EXPECT_EQ(document->selectAll(run, "Doc%Signature.*"), 3);
    EXPECT_EQ(document->selectAll(run, "Doc%Sig"), 0);
}

TEST(PathQuery, SelectTakesTheFirstRunRemoveTakesAll)
{
    auto box = composite("Box", { new TextItem("Aa", std::string("x")), new TextItem("Bb", std::string("y")),
                                  new TextItem("Aa", std::string("z")) });
    PositionPair run;
    ASSERT_EQ(box->selectAll(run, "Aa"), 2);
    // The two Aa items form one contiguous run although Bb was added between them, since children
    // sort by tag.
    EXPECT_EQ(std::next(run.first, 2), run.second);
    EXPECT_EQ(box->selectAll(run, "Aa|Bb"), 3);

    auto cells = composite("Index", { cell(1, "r"), cell(2, "r"), cell(1, "r") });
    // Cells with sequences 1, 2 and 1 share a tag. Select stops at the first run of matches, which
    // is one cell long, while removeAll removes both fitting cells.
    EXPECT_EQ(cells->selectAll(run, "SigningCell[Sequence==1]"), 1);
    EXPECT_EQ(cells->removeAll("SigningCell[Sequence==1]"), 2);
    EXPECT_EQ(cells->count("SigningCell"), 1);
    EXPECT_EQ(cells->getChildAs<CompositeItem>("SigningCell").getInteger("Sequence"), 2);
}

TEST(PathQuery, LeadStepVisitsEveryFittingComposite)
{
    auto document = composite("Root", { composite("Part", { new TextItem("Other", std::string("o")) }).release(),
                                        composite("Part", { new TextItem("Body", std::string("b1")) }).release(),
                                        composite("Part", { new TextItem("Body", std::string("b2")) }).release() });
    PositionPair run;
    // The lead step tries each Part in turn. The first Part has no Body, so select takes b1 from
    // the second, while removeAll removes both bodies.
    ASSERT_EQ(document->selectAll(run, "Part/Body"), 1);
    EXPECT_EQ(valueAt(run), "b1");
    EXPECT_EQ(document->removeAll("Part/Body"), 2);
    EXPECT_EQ(document->selectAll(run, "Part/Body"), 0);
    // A lead step never descends into an atomic item.
    EXPECT_EQ(document->selectAll(run, "Part/Other/Deeper"), 0);
}

TEST(PathQuery, StepForms)
{
    auto box = composite("Box", { composite("Aa", { new IntegerItem("xx", 1) }).release(),
                                  composite("Aa", { new IntegerItem("xx", 2) }).release() });
    PositionPair run;
    // The test expects text after the closing bracket to leave the result at 1, and an unclosed
    // bracket to count both Aa items.
    EXPECT_EQ(box->selectAll(run, "Aa[xx==1]Bb"), 1);
    EXPECT_EQ(box->selectAll(run, "Aa[xx==1"), 2);
    EXPECT_EQ(box->selectAll(run, "[xx==1]"), 0);
    // The lead step Aa is resolved first, so the leaf error 221 names composite Aa as its context.
    // A bad lead step fails with 220 in the context of Box.
    const auto leaf = failureOf([&] { box->selectAll(run, "Aa/[]"); });
    EXPECT_EQ(leaf.message, tarniltest::messageOf("keInvalidPath", "221",
                                                  "the leaf path element [[]] does not comply with the simple syntax "
                                                  "'tagPattern[predicate]' where the predicate is optional (context: "
                                                  "CompositeItem 'Aa')"));
    const auto lead = failureOf([&] { box->selectAll(run, "[]/Aa"); });
    EXPECT_EQ(lead.message, tarniltest::messageOf("keInvalidPath", "220",
                                                  "the lead path element in path[[]/Aa] does not comply with the "
                                                  "simple syntax 'tagPattern[predicate]' where the predicate is "
                                                  "optional (context: CompositeItem 'Box')"));
    // A single-step path is treated as a leaf, so the error is 221, not 220.
    EXPECT_EQ(failureOf([&] { box->removeAll("[]"); }).code, 221);
}

TEST(PathQuery, Predicates)
{
    auto box =
        composite("Box", { new TextItem("Name", std::string("Document")), new TextItem("Two", std::string("a\nb")),
                           cell(3, "r"), composite("Empty", {}).release() });
    PositionPair run;
    // A malformed predicate fails only where a tag fits.
    const auto failure = failureOf([&] { box->selectAll(run, "Name[xx]"); });
    EXPECT_EQ(failure.message,
              tarniltest::messageOf("keInvalidPath", "223",
                                    "the predicate expression '[xx]' does not comply with the simple syntax "
                                    "'[pathspec==litteral]', '[pathspec!=litteral]', '[pathspec=~regex]', or "
                                    "'[pathspec!~regex]'"));
    EXPECT_EQ(box->selectAll(run, "Missing[xx]"), 0);

    struct Case
    {
        const char* path;
        std::int32_t count;
    };
    // A regex must cover the whole value, so "Doc" fails =~ and passes !~. Values are compared as
    // text, so "03" differs from "3". A missing child fails != as well as ==. A composite's own
    // value is not "3".
    const Case cases[] = {
        { "Name[.==Document]", 1 },
        { "Name[.!=Document]", 0 },
        { "Name[yy==Document]", 0 },
        { "Name[.=~Doc]", 0 },
        { "Name[.=~Doc.*]", 1 },
        { "Name[.!~Doc]", 1 },
        { "Two[.=~a~b]", 1 },
        { "SigningCell[Sequence==03]", 0 },
        { "SigningCell[Sequence==3]", 1 },
        { "SigningCell[Sequence!=3]", 0 },
        { "SigningCell[Sequence!=4]", 1 },
        { "Empty[Sequence!=3]", 0 },
        { "SigningCell[.==3]", 0 },
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(box->selectAll(run, testCase.path), testCase.count) << testCase.path;
    }
    ASSERT_EQ(box->selectAll(run, "Name"), 1);
    const ChildPosition name = run.first;
    // An empty predicate always holds, and an unsupported operator such as '<' fails with 223.
    EXPECT_TRUE(box->matchPredicate("", name));
    EXPECT_TRUE(box->matchPredicate("[.==Document]", name));
    EXPECT_EQ(failureOf([&] { box->matchPredicate("[.<Document]", name); }).code, 223);
}

TEST(PathQuery, GetSingle)
{
    auto document = sampleDocument();
    // getSingle takes the first match, which is the first cell's Role.
    auto* role = document->getSingle<TextItem>("Doc%SignaturesIndex/SigningCell/Role");
    EXPECT_EQ(role->value, u"1-Consentor");
    EXPECT_NE(document->getSingle<CompositeItem>("Doc%Signature"), nullptr);

    const auto missing = failureOf([&] { document->getSingle<TextItem>("Doc%Signature/Nothing"); });
    EXPECT_EQ(missing.message,
              tarniltest::messageOf("keInvalidPath", "222",
                                    "no single element found that matches the path [Doc%Signature/Nothing], "
                                    "searching from element [KVX]"));

    // The first match decides, even when a later one has the expected kind.
    auto box = composite("Box", { new TextItem("Value", std::string("1")), new IntegerItem("Value", 1) });
    // The first Value match is a TextItem, so asking for an IntegerItem fails with 213 and names
    // both the requested type and the path.
    const auto otherKind = failureOf([&] { box->getSingle<IntegerItem>("Value"); });
    EXPECT_EQ(otherKind.className, "keSystemError");
    EXPECT_EQ(otherKind.code, 213);
    EXPECT_NE(otherKind.message.find(typeid(IntegerItem).name()), std::string::npos);
    EXPECT_NE(otherKind.message.find("within Composite Item 'Box' at path 'Value'"), std::string::npos);
}

TEST(PathQuery, ExactTagAccessors)
{
    kvutils::GeoDateTime when;
    when.parseIso("2021-01-02T03:04:05+01:00");
    // The date-time item is read back under the tag "At", and two children share the tag "Value".
    auto box = composite("Box", { new TextItem("Value", std::string("text")), new IntegerItem("Value", 7),
                                  new IntegerItem("Count", 9), new PathItem("Where", "a/b"),
                                  new BinaryItem("Bytes", std::string("\0x", 2), 'B'), new DateTimeItem(when),
                                  new TextItem("Name", u"N\u00E9") });
    EXPECT_EQ(box->getInteger("Count"), 9);
    // The test expects 0 here although an IntegerItem tagged Value exists, while getText on the
    // same tag gives "text". A PathItem read as an integer likewise gives 0.
    EXPECT_EQ(box->getInteger("Value"), 0);
    EXPECT_EQ(box->getText("Value"), u"text");
    EXPECT_EQ(box->getPath("Where"), "a/b");
    EXPECT_EQ(box->getBinary("Bytes"), std::string("\0x", 2));
    EXPECT_EQ(box->getDateTime("At").formatIso(), when.formatIso());
    EXPECT_EQ(box->getText("Name"), u"N\u00E9");

    // Absent tags, including ones past the last child, give the defaults.
    for (const char* absent : { "Aa", "Zz", "Coun", "Counts" })
    {
        EXPECT_EQ(box->getInteger(absent), 0);
        EXPECT_EQ(box->getPath(absent), "");
        EXPECT_TRUE(box->getDateTime(absent).isNull());
        EXPECT_EQ(box->getBinary(absent), "");
        EXPECT_EQ(box->getText(absent), u"");
    }
    EXPECT_EQ(box->getInteger("Where"), 0);

    EXPECT_EQ(box->getChildAs<IntegerItem>("Count").value, 9);
    // A child of the wrong kind throws bad_cast, while an absent tag fails with code 112.
    EXPECT_THROW(box->getChildAs<IntegerItem>("Where"), std::bad_cast);
    EXPECT_EQ(failureOf([&] { box->getChildAs<TextItem>("Zz"); }).code, 112);
    EXPECT_EQ(box->getChildren().size(), 7u);
}

TEST(PathQuery, NumberText)
{
    // toString gives plain decimal text, with a minus sign for negatives and no padding up to the
    // 32-bit maximum.
    EXPECT_EQ(kvutils::toString(0), "0");
    EXPECT_EQ(kvutils::toString(-42), "-42");
    EXPECT_EQ(kvutils::toString(2147483647), "2147483647");
}
} // namespace
