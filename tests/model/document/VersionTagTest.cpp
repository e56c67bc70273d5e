#include "DocumentTestSupport.h"

#include "model/base/keException.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"

using namespace kvdoc;

namespace
{
/** A plain stamp, as one read back from a document is. */
std::unique_ptr<CompositeItem> stamp(const char* date, int version, const std::string& marker, int sequence = 0)
{
    auto tag = std::make_unique<CompositeItem>("VersionTag");
    auto dateItem = std::make_unique<DateTimeItem>("Date");
    dateItem->setValueBytes(date);
    tag->addChild(std::move(dateItem));
    tag->addChild(std::make_unique<IntegerItem>("Version", version));
    tag->addChild(std::make_unique<BinaryItem>("Marker", marker, ByteRepresentation_Hex));
    if (sequence != 0)
        tag->addChild(std::make_unique<IntegerItem>("Sequence", sequence));
    return tag;
}

const char* const noon = "2021-03-04T12:00:00+00:00";
} // namespace

TEST(VersionTag, CompareTable)
{
    struct Case
    {
        const char* description;
        std::unique_ptr<CompositeItem> first, second;
        int expected;
    };
    Case cases[] = {
        { "same stamp", stamp(noon, 3, "ABCD"), stamp(noon, 3, "ABCD"), 0 },
        // The date is decided first: a later date wins over a higher version, either way round.
        { "later date with a lower version", stamp("2021-03-04T12:00:01+00:00", 1, "A"), stamp(noon, 9, "A"), 1 },
        { "earlier date with a higher version", stamp(noon, 9, "A"), stamp("2021-03-05T12:00:00+00:00", 1, "A"), -1 },
        { "later date, offsets applied", stamp("2021-03-04T12:30:00-01:00", 1, "A"),
          stamp("2021-03-04T13:00:00+00:00", 5, "A"), 1 },
        { "same version, later date", stamp("2021-03-05T12:00:00+00:00", 3, "A"), stamp(noon, 3, "B"), 1 },
        { "same instant in another zone", stamp("2021-03-04T13:00:00+01:00", 2, "A"), stamp(noon, 2, "A"), 0 },
        { "same date, higher version", stamp(noon, 4, "A"), stamp(noon, 3, "A"), 1 },
        { "same date, lower version", stamp(noon, 2, "A"), stamp(noon, 3, "A"), -1 },
        { "other marker", stamp(noon, 3, "ABCD"), stamp(noon, 3, "ABCE"), -2 },
        { "other sequence", stamp(noon, 3, "ABCD", 1), stamp(noon, 3, "ABCD", 2), -2 },
        { "sequence against none", stamp(noon, 3, "ABCD", 1), stamp(noon, 3, "ABCD"), -2 },
        { "no children read as null and zero", std::make_unique<CompositeItem>("VersionTag"),
          std::make_unique<CompositeItem>("VersionTag"), 0 },
        { "any date beats none", stamp(noon, 1, "A"), std::make_unique<CompositeItem>("VersionTag"), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(VersionTag::compare(*c.first, *c.second), c.expected);
    }
}

TEST(VersionTag, NewStampsAndTheirClones)
{
    VersionTag plain;
    EXPECT_EQ(plain.getChildren().size(), 3u);
    EXPECT_EQ(plain.getInteger("Version"), 1);
    EXPECT_EQ(plain.getBinary("Marker").size(), 4u);
    EXPECT_EQ(plain.findChild("Marker").byteRepresentation(), ByteRepresentation_Hex);
    EXPECT_FALSE(plain.getDateTime("Date").isNull());
    EXPECT_FALSE(plain.contains("Sequence"));

    VersionTag withSequence(3);
    EXPECT_EQ(withSequence.getInteger("Sequence"), 3);

    // A clone, and the same stamp read back from bytes, compare equal.
    auto clone = plain.clone();
    EXPECT_EQ(plain.compare(static_cast<CompositeItem&>(*clone)), 0);
    CompositeItem readBack("VersionTag");
    readBack.setValueBytes(plain.getValueBytes(nullptr));
    EXPECT_EQ(VersionTag::compare(readBack, plain), 0);

    // Two stamps of the same second differ by their random markers.
    VersionTag other;
    other.removeAll("Date");
    other.addClone(plain.findChild("Date"));
    EXPECT_EQ(VersionTag::compare(plain, other), plain.getBinary("Marker") == other.getBinary("Marker") ? 0 : -2);
}

TEST(VersionTag, BumpWorksOnPlainCompositesFromBytes)
{
    auto old = stamp("2001-01-01T00:00:00+00:00", 4, "ABCD");
    old->addChild(std::make_unique<DateTimeItem>("Date"));
    CompositeItem readBack("VersionTag");
    readBack.setValueBytes(old->getValueBytes(nullptr));
    ASSERT_EQ(readBack.count("Date"), 2);

    EXPECT_EQ(VersionTag::bump(readBack), 5);
    EXPECT_EQ(readBack.getInteger("Version"), 5);
    EXPECT_EQ(readBack.count("Date"), 1);
    EXPECT_EQ(readBack.count("Marker"), 1);
    EXPECT_EQ(readBack.getBinary("Marker").size(), 4u);
    EXPECT_EQ(VersionTag::compare(readBack, *old), 1);

    VersionTag fresh;
    EXPECT_EQ(fresh.bump(), 2);
}

TEST(VersionTag, BumpRefusesAStampWithoutVersion)
{
    CompositeItem damaged("VersionTag");
    damaged.addChild(std::make_unique<BinaryItem>("Marker", std::string("ABCD"), ByteRepresentation_Hex));
    try
    {
        VersionTag::bump(damaged);
        FAIL() << "no exception";
    }
    catch (const keCorruptedDocument& failure)
    {
        EXPECT_STREQ(failure.what(), "kvdoc::keCorruptedDocument[112]: Item 'Version' is missing within Composite Item "
                                     "[VersionTag], '1' in sequence\n");
    }
    EXPECT_EQ(damaged.getBinary("Marker"), "ABCD") << "nothing changed";
    EXPECT_FALSE(damaged.contains("Date"));
}
