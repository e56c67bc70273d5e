/*
 * Checks how a CommunicationAddress sorts its whole text into one child tagged EMail, Phone,
 * Banner or Other, and how that child is stored and formatted. The first test checks that the
 * static classify result agrees with the child the constructor builds. The second follows a Banner
 * child from its bytes, through serialization, to the text given at each formatting level,
 * including levels that throw and a banner one byte short.
 */
#include "PersonsTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/items/BinaryItem.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/PartyText.h"

using namespace kvdoc;
using namespace doctest;

TEST(CommunicationAddress, ClassificationOfTheWholeText)
{
    // Each case pairs a text with the child tag that classify should choose, and the cases change
    // one trait at a time: digit case, group count, a trailing space or a second line.
    struct Case
    {
        std::u16string address;
        const char* kind;
    };
    const Case cases[] = {
        { u"anne@example.org", "EMail" },
        { u"anne@example", "Other" },
        { u"+32 (2) 555.01/02", "Phone" },
        { u"02 555 01 02", "Phone" },
        { u"+32 2 555 ", "Other" },
        { u"7", "Other" },
        { u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F", "Banner" },
        { u"0001:0203:0405:0607:0809:0a0b:0c0d:0e0f", "Other" },
        { u"0001:0203:0405:0607:0809:0A0B:0C0D", "Other" },
        { u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F:1011", "Other" },
        // One matching line inside a longer text is not an address.
        { u"call me\n+32 2 555 0101", "Other" },
        { u"anne@example.org\nsecond line", "Other" },
        { u"note\n0001:0203:0405:0607:0809:0A0B:0C0D:0E0F", "Other" },
        { u"", "Other" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kvutils::toUtf8(c.address));
        CommunicationAddress address(c.address);
        EXPECT_EQ(CommunicationAddress::classify(c.address), c.kind);
        // The constructor makes exactly one child whatever the kind, so this count is asserted
        // before the child is looked up by its kind.
        ASSERT_EQ(address.getChildren().size(), 1u);
        EXPECT_TRUE(address.contains(c.kind));
        // A Banner child holds bytes rather than the text, so getText would not give the address
        // back; only the text kinds are compared.
        if (std::string(c.kind) != "Banner")
        {
            EXPECT_EQ(address.getText(c.kind), c.address);
        }
    }
}

TEST(CommunicationAddress, BannerIsKeptAsSixteenBytesInHexadecimal)
{
    CommunicationAddress address(u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(address.getBinary("Banner"), countingBanner());
    // The serialized child keeps the bytes as uppercase hex digits, the same digits the banner
    // text shows without its colons.
    EXPECT_EQ(serializeItem(address.findChild("Banner"), nullptr), "{Banner~BH 32 000102030405060708090A0B0C0D0E0F}");

    // Level 1 names the user id, levels 2 and 3 the banner text.
    EXPECT_EQ(getFormattedAddress(address, 1), u"32.9.10.11.12");
    EXPECT_EQ(getFormattedAddress(address, 2), u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(getFormattedAddress(address, 3), u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");

    EXPECT_EQ(getFormattedAddress(CommunicationAddress(u"anne@example.org"), 1), u"anne@example.org");
    // A composite with no address child formats to an empty text instead of throwing.
    EXPECT_EQ(getFormattedAddress(CompositeItem("CommunicationAddress"), 2), u"");
    // Level 0 is refused with code 301, and the message reports the class as CompositeItem even
    // though a CommunicationAddress was passed.
    EXPECT_EQ(failureOf<keSystemError>([] { getFormattedAddress(CommunicationAddress(u"x"), 0); }, 301),
              "kvdoc::keSystemError[301]: item with Tag 'CommunicationAddress' of class 'CompositeItem' is missing an "
              "implementation for the member function 'getFormatted(0)'\n");

    // A damaged banner is refused where its text is needed, not read past.
    CompositeItem damaged("CommunicationAddress");
    // A Banner built by hand with 15 bytes, one short of the 16 a banner holds.
    damaged.addChild(std::make_unique<BinaryItem>("Banner", std::string(15, '\1'), ByteRepresentation_Hex));
    // Level 1 still yields a user id text from the short banner, while level 2 needs the full
    // banner text and throws code 2.
    EXPECT_EQ(getFormattedAddress(damaged, 1), u"0.0.0.0.0");
    failureOf<keInvalidOperation>([&] { getFormattedAddress(damaged, 2); }, 2);
}
