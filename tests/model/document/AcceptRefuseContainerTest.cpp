/*
 * Tests the accept/refuse container, which holds a version stamp, a verb and a text listing and
 * serializes them in schema order using the tag~type length framing checked here. The expected
 * bytes are rebuilt from the container's own stamp values. The bytes are then read back into an
 * empty Tarnil, and the tests check that each container gets its own marker and that clone() does
 * not yield a Tarnil.
 */
#include "DocumentTestSupport.h"

#include "model/base/ByteCodecs.h"
#include "model/document/AcceptRefuseContainer.h"

using namespace kvdoc;

TEST(AcceptRefuseContainer, ExactBytes)
{
    const std::string listing = "____________\n[SUB42.3] -----------\n_____________\n";
    AcceptRefuseContainer answer("ACCEPT", listing);
    std::string bytes;
    const std::size_t length = answer.serialize(bytes);
    EXPECT_EQ(length, bytes.size());

    const auto& stamp = answer.getChildAs<CompositeItem>("VersionTag");
    // The schema writes the stamp's children as Version, Date, Marker.
    const std::string stampBytes = "{Version~IB 1 1}{Date~UB 25 " + stamp.getDateTime("Date").formatIso() +
                                   "}{Marker~BH 8 " + kvutils::hexEncode(stamp.getBinary("Marker")) + "}";
    // The composite's length is the byte count of its serialized children; the listing's 49 counts
    // 13, 22 and 14 bytes for its three lines, line feeds included.
    const std::string expected = "{VersionTag~CB " + std::to_string(stampBytes.size()) + " " + stampBytes +
                                 "}{Verb~PB 6 ACCEPT}{Listing~TB 49 " + listing + "}";
    EXPECT_EQ(bytes, expected);
    // No KARC text appears, because the output is only the three children.
    EXPECT_EQ(bytes.find("KARC"), std::string::npos);
}

TEST(AcceptRefuseContainer, ListingBytesAndFreshStamps)
{
    const std::string listing = "[caf\xc3\xa9 \xe2\x82\xac]";
    AcceptRefuseContainer first("REFUSE", listing);
    AcceptRefuseContainer second("REFUSE", listing);
    std::string bytes;
    first.serialize(bytes);
    // The TB length counts UTF-8 bytes, not characters: this listing is 11 bytes for 8 characters.
    EXPECT_NE(bytes.find("{Listing~TB " + std::to_string(listing.size()) + " " + listing + "}"), std::string::npos);

    Tarnil readBack;
    readBack.setValueBytes(bytes);
    EXPECT_EQ(readBack.getPath("Verb"), "REFUSE");
    EXPECT_EQ(readBack.getText("Listing"), u"[caf\u00e9 \u20ac]");

    // Two containers built alike still get different markers.
    EXPECT_NE(first.getChildAs<CompositeItem>("VersionTag").getBinary("Marker"),
              second.getChildAs<CompositeItem>("VersionTag").getBinary("Marker"));
    EXPECT_EQ(dynamic_cast<Tarnil*>(first.clone().get()), nullptr);

    // A zero byte ends the listing, as for every UTF-8 text given to a text item.
    AcceptRefuseContainer cut("ACCEPT", std::string("ab\0cd", 5));
    // The std::string is given an explicit length of 5 so it keeps the zero byte, yet only "ab"
    // survives in the item.
    EXPECT_EQ(cut.getText("Listing"), u"ab");
}
