#include "model/base/Banner.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kvutils;

namespace
{
using tarniltest::bytesOf;

Banner bannerWithUserId(std::initializer_list<int> userIdBytes)
{
    std::string bytes = bytesOf({ 0xFE, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38 });
    bytes += bytesOf(userIdBytes);
    bytes += bytesOf({ 0x00, 0x01, 0x23 });
    Banner banner;
    banner.assign(bytes);
    return banner;
}

// Texts that look like a banner but are not one.
const std::vector<std::string> malformedBannerTexts = {
    "",
    "0001:0203:0405:0607:0809:0A0B:0C0D:0E0",   // 38 characters
    "0001:0203:0405:0607:0809:0A0B:0C0D:0E0F0", // 40 characters
    "00010:203:0405:0607:0809:0A0B:0C0D:0E0F",  // a colon out of place
    "0001:0203:0405:0607:::::::::::::::::::",   // colons where the user id should be
    "0001:0203:0405:0607:0809:0A0B:0C0D:0E0G",  // not hexadecimal
    "0001:0203:0405:0607:0809:0A0B:0C0D\n0E0F", // a line break
    "0001-0203-0405-0607-0809-0A0B-0C0D-0E0F",
    "0001:0203:0405:0607:0809:0A0B:0C0D:0E0F\n",
};
} // namespace

TEST(Banner, FormatsAsEightGroups)
{
    Banner banner;
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes += static_cast<char>(i);
    banner.assign(bytes);
    EXPECT_EQ(formatBanner(banner), "0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(banner.formatBanner(), formatBanner(banner));
    EXPECT_EQ(formatBannerW(banner), u"0001:0203:0405:0607:0809:0A0B:0C0D:0E0F");
    EXPECT_EQ(formatBanner(Banner()), "0000:0000:0000:0000:0000:0000:0000:0000");
    EXPECT_EQ(banner.toBytes(), bytes);
}

TEST(Banner, PackAndGetRoundTrip)
{
    Banner banner;
    banner.pack(1, 250, (uint64_t(1) << 33) + 1, 291);
    EXPECT_EQ(banner.toBytes(), bytesOf({ 0, 0, 0, 1, 0, 0, 0, 0xFA, 2, 0, 0, 0, 1, 0, 1, 0x23 }));
    EXPECT_EQ(banner.getPX(), 1u);
    EXPECT_EQ(banner.getCC(), 250u);
    EXPECT_EQ(banner.getUserId(), (uint64_t(1) << 33) + 1);

    const uint64_t largest = (uint64_t(1) << 40) - 1;
    banner.pack(0xFEA00000, 0xFFFFFFFF, largest, 0xFFFFFF);
    EXPECT_EQ(banner.getPX(), 0xFEA00000u);
    EXPECT_EQ(banner.getCC(), 0xFFFFFFFFu);
    EXPECT_EQ(banner.getUserId(), largest);
    EXPECT_EQ(formatUserId(banner.data() + 8), u"1023.63.255.255.255");
    EXPECT_EQ(parseUserId(formatBanner(banner)), largest);

    // Only the low bits of each part are kept.
    banner.pack(0x1'0000'0002, 0x1'0000'0003, (uint64_t(1) << 40) | 5, 0x1000007);
    EXPECT_EQ(banner.getPX(), 2u);
    EXPECT_EQ(banner.getCC(), 3u);
    EXPECT_EQ(banner.getUserId(), 5u);
    EXPECT_EQ(banner.data()[15], 7);
    EXPECT_EQ(banner.data()[13], 0);
}

TEST(Banner, AssignTakesSixteenBytesAndZeroFillsAShortString)
{
    Banner banner;
    banner.assign(std::string(20, '\x11'));
    EXPECT_EQ(banner.toBytes(), std::string(16, '\x11'));
    banner.assign("\x22\x22");
    EXPECT_EQ(banner.toBytes(), std::string("\x22\x22") + std::string(14, '\0'));
}

TEST(Banner, CodeField12AtItsEdges)
{
    struct CodeCase
    {
        int byte13;
        int byte14;
        int expected;
    };
    // The high nibble of byte 13 is not part of the code.
    const std::vector<CodeCase> cases = {
        { 0x00, 0x00, 0 },  { 0x00, 0xFF, 0 },  { 0x01, 0x00, 0x100 }, { 0x02, 0x34, 0x234 }, { 0x0E, 0xFF, 0xEFF },
        { 0x0F, 0x00, 15 }, { 0x0F, 0xFF, 15 }, { 0x1F, 0x23, 15 },    { 0xF0, 0xFF, 0 },
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(codeField12(uint8_t(testCase.byte13), uint8_t(testCase.byte14)), testCase.expected)
            << testCase.byte13 << " " << testCase.byte14;
        Banner banner;
        banner.pack(0, 0, 0, uint32_t(testCase.byte13 << 16 | testCase.byte14 << 8 | 0xAB));
        EXPECT_EQ(codeField12(banner), testCase.expected);
    }
}

TEST(Banner, DottedUserIdTexts)
{
    const uint8_t zero[5] = { 0, 0, 0, 0, 0 };
    EXPECT_EQ(formatUserId(zero), u"0.0.0.0.0");
    const uint8_t mixed[5] = { 0x03, 0x43, 0x04, 0x05, 0x06 };
    EXPECT_EQ(formatUserIdNarrow(mixed), "13.3.4.5.6");

    const Banner banner = bannerWithUserId({ 0x03, 0x43, 0x04, 0x05, 0x06 });
    EXPECT_EQ(bannerUserIdText(banner.toBytes()), u"13.3.4.5.6");
    EXPECT_EQ(bannerUserIdText(banner.toBytes().substr(0, 15)), u"0.0.0.0.0");
    EXPECT_EQ(bannerUserIdText(banner.toBytes() + "x"), u"0.0.0.0.0");
}

TEST(Banner, ParseUserIdAndFlagFromEitherForm)
{
    struct UserIdCase
    {
        std::string text;
        uint64_t userId;
        bool standalone;
    };
    const uint64_t twelve = (uint64_t(12) << 30) + (3 << 24) + (4 << 16) + (5 << 8) + 6;
    const Banner standaloneBanner = bannerWithUserId({ 0x02, 0x00, 0x00, 0x00, 0x01 });
    const Banner qualifiedBanner = bannerWithUserId({ 0xFD, 0xFF, 0x00, 0x00, 0x01 });
    const std::vector<UserIdCase> cases = {
        { "12.3.4.5.6", twelve, true },
        { "FEA0:0000~12.3.4.5.6", twelve, true },
        { "8.0.0.0.0", uint64_t(8) << 30, true },
        { "7.0.0.0.0", uint64_t(7) << 30, false },
        { "1030.0.0.0.1", (uint64_t(6) << 30) + 1, false }, // the first number is taken modulo 1024
        { "1.2.3.4", 0, false },
        { "FEA0~1.2.3.4.5", 0, false }, // a prefix is "XXXX:XXXX" or nothing
        { "0:0~1.2.3.4.5", 0, false },
        { "x", 0, false },
        { formatBanner(standaloneBanner), standaloneBanner.getUserId(), true },
        { formatBanner(qualifiedBanner), qualifiedBanner.getUserId(), false },
        { "fea0:0000:0000:0038:0200:0000:0100:0123", (uint64_t(2) << 32) + 1, true },
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(parseUserId(testCase.text), testCase.userId) << testCase.text;
        EXPECT_EQ(testUserIdFlag(testCase.text), testCase.standalone) << testCase.text;
    }
    for (const auto& text : malformedBannerTexts)
    {
        EXPECT_EQ(parseUserId(text), 0u) << text;
        EXPECT_FALSE(testUserIdFlag(text)) << text;
    }
    EXPECT_THROW(parseUserId("99999999999.1.1.1.1"), std::out_of_range);
}

TEST(Banner, NormalizeUserId)
{
    const Banner standalone = bannerWithUserId({ 0x02, 0x00, 0x00, 0x00, 0x01 });
    EXPECT_EQ(normalizeUserId(formatBannerW(standalone)), u"8.0.0.0.1");

    const Banner qualified = bannerWithUserId({ 0x00, 0x00, 0x00, 0x00, 0x01 });
    EXPECT_EQ(normalizeUserId(formatBannerW(qualified)), u"FEA0:0000~0.0.0.0.1");

    for (const std::u16string text :
         { u"12.3.4.5.6", u"FEA0:0000~0.0.0.0.1", u"", u"someone@example.org",
           u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9" })
        EXPECT_EQ(normalizeUserId(text), text);
    for (const auto& text : malformedBannerTexts)
    {
        const std::u16string wide(text.begin(), text.end());
        EXPECT_EQ(normalizeUserId(wide), wide);
    }
}

TEST(Banner, ParseBannerTextAcceptsOnlyTheFullForm)
{
    uint8_t banner[16];
    std::memset(banner, 0x5A, sizeof banner);
    EXPECT_EQ(parseBannerText(banner, "0001:0203:0405:0607:0809:0A0B:0C0D:0E0F"), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(banner[i], i);

    for (const auto& text : malformedBannerTexts)
    {
        std::memset(banner, 0x5A, sizeof banner);
        EXPECT_EQ(parseBannerText(banner, text), 0) << text;
        for (uint8_t byte : banner)
            EXPECT_EQ(byte, 0x5A) << text;
    }
    EXPECT_EQ(parseBannerText(banner, "0001"), 0);
    EXPECT_EQ(parseBannerText(nullptr, "0001:0203:0405:0607:0809:0A0B:0C0D:0E0F"), 0);
}
