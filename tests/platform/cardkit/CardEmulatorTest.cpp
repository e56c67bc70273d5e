// The emulated card's answers, command by command, as tables of exchanges run
// in order on one card: every command the card manager and the on-card cipher
// send, with the status words they rely on.

#include "KitTestSession.h"
#include "TestCards.h"

#include "platform/cardkit/CardEmulator.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace kvcardkit;
using namespace kvcardkit::testing;

namespace
{
struct Exchange
{
    const char* what;
    /** Hexadecimal; {NAME} stands for bytes the test makes (see Placeholders). */
    const char* command;
    uint16_t statusWord;
    /** Expected data: hexadecimal, "" for none, "*" for any, or {SIGNATURE} / {PLAIN}. */
    const char* data;
};

const std::string signInput = "0123456789ABCDEFGHIJ"; // 20 bytes, a digest's size
const std::string secret = "a 32-byte content credential....";

std::string fingerprintData(const std::string& fingerTemplate)
{
    const std::string inner = std::string("\x81", 1) + static_cast<char>(fingerTemplate.size()) + fingerTemplate;
    const std::string data = std::string("\x7F\x2E", 2) + static_cast<char>(inner.size()) + inner;
    return static_cast<char>(data.size()) + data;
}

class Placeholders
{
public:
    Placeholders()
    {
        std::string cryptogram;
        EXPECT_TRUE(TestCards::key().encrypt(secret, cryptogram));
        std::string other = TestCards::enrolledTemplate();
        other[0] = static_cast<char>(other[0] ^ 0x01);
        values = {
            { "{SIGN_INPUT}", hexOf(signInput) },
            { "{CRYPTOGRAM}", "00" + hexOf(cryptogram) },
            { "{GARBAGE}", "00" + std::string(256, '7') },
            { "{ENROLLED}", hexOf(fingerprintData(TestCards::enrolledTemplate())) },
            { "{OTHER}", hexOf(fingerprintData(other)) },
            { "{SHORT_LE_FINGER}", "08" + hexOf(std::string("\x7F\x2E\x05\x81\x03\x01\x02\x03", 8)) },
            { "{BAD_TLV}", "04" + hexOf(std::string("\x7F\x2E\x09\x81", 4)) },
            { "{PRODUCTION}", "9F7F2A" + hexOf(TestCards::productionData()) },
        };
    }

    std::string expand(std::string text) const
    {
        for (const auto& [name, value] : values)
            for (auto position = text.find(name); position != std::string::npos; position = text.find(name))
                text.replace(position, name.size(), value);
        return text;
    }

private:
    std::map<std::string, std::string> values;
};

void runTable(CardEmulator& card, const std::vector<Exchange>& table)
{
    const Placeholders placeholders;
    for (const Exchange& exchange : table)
    {
        SCOPED_TRACE(exchange.what);
        const std::string answer = card.transmit(bytesOf(placeholders.expand(exchange.command)));
        ASSERT_GE(answer.size(), 2u);
        const auto word = static_cast<uint16_t>((static_cast<uint8_t>(answer[answer.size() - 2]) << 8) |
                                                static_cast<uint8_t>(answer.back()));
        EXPECT_EQ(word, exchange.statusWord) << std::hex << "answered " << word;
        const std::string data = answer.substr(0, answer.size() - 2);
        const std::string expected = exchange.data;
        if (expected == "*")
            continue;
        if (expected == "{SIGNATURE}")
        {
            std::string recovered;
            EXPECT_EQ(data.size(), 128u);
            EXPECT_TRUE(TestCards::key().verifyRecover(data, recovered));
            EXPECT_EQ(recovered, signInput);
        }
        else if (expected == "{PLAIN}")
            EXPECT_EQ(data, secret);
        else
            EXPECT_EQ(hexOf(data), hexOf(bytesOf(placeholders.expand(expected))));
    }
}
} // namespace

TEST(CardEmulator, AnswersTheCommandTableUnderT1)
{
    CardEmulator card(TestCards::speakingT1(TestCards::standard()));
    ASSERT_EQ(card.offeredProtocols(), 2);
    card.setProtocol(CardEmulator::Protocol::t1);
    runTable(card,
             {
                 { "select MF", "00A40004023F0000", 0x9000, "*" },
                 { "select DF 00BE", "00A400040200BE00", 0x9000, "*" },
                 { "select EF 00C1: FCP with its size", "00A400040200C100", 0x9000, "620B 80020014 820101 830200C1" },
                 { "select an absent file", "00A4000402BEEF00", 0x6A82, "" },
                 { "select by path is not offered", "00A4080402BEEF00", 0x6A86, "" },
                 { "read binary from offset 0", "00B0000006", 0x9000, "43563D312E30" },
                 { "read binary across the end", "00B0001008", 0x6282, "3030300A" },
                 { "read binary at the end", "00B0001401", 0x6B00, "" },
                 { "select a DF beside the current one: its total", "00A40004020E0000", 0x9000,
                   "620B 81020000 820138 83020E00" },
                 { "read binary with a DF selected", "00B0000001", 0x6986, "" },
                 { "select DF 01D3 reports its content", "00A400040201D300", 0x9000, "620B 81020006 820138 830201D3" },
                 { "check key 1", "002241B603840101", 0x9000, "" },
                 { "check key 2, absent", "002241B603840102", 0x6A88, "" },
                 { "verification status, no finger yet", "00200008", 0x63C3, "" },
                 { "verification status with a zero P3", "0020000800", 0x63C3, "" },
                 { "MSE for signature", "002241B606800111840101", 0x9000, "" },
                 { "sign before verification", "002A9E9A14{SIGN_INPUT}00", 0x6982, "" },
                 { "decipher before verification", "002A808681{CRYPTOGRAM}00", 0x6982, "" },
                 { "fingerprint: another finger", "00200008{OTHER}", 0x63C2, "" },
                 { "verification status after a miss", "00200008", 0x63C2, "" },
                 { "fingerprint: malformed template object", "00200008{BAD_TLV}", 0x6A80, "" },
                 { "fingerprint: the enrolled finger", "00200008{ENROLLED}", 0x9000, "" },
                 { "verification status when verified", "0020000800", 0x9000, "" },
                 { "sign with the environment of MSE", "002A9E9A14{SIGN_INPUT}00", 0x9000, "{SIGNATURE}" },
                 { "check key leaves no algorithm", "002241B603840101", 0x9000, "" },
                 { "sign without a complete environment", "002A9E9A14{SIGN_INPUT}00", 0x6985, "" },
                 { "MSE for decipherment", "002241B806800111840101", 0x9000, "" },
                 { "sign under the decipherment environment", "002A9E9A14{SIGN_INPUT}00", 0x6985, "" },
                 { "decipher", "002A808681{CRYPTOGRAM}00", 0x9000, "{PLAIN}" },
                 { "decipher a cryptogram that is no padding", "002A808681{GARBAGE}00", 0x6A80, "" },
                 { "MSE naming an absent key", "002241B806800111840107", 0x6A88, "" },
                 { "MSE with another algorithm", "002241B806800112840101", 0x6A80, "" },
                 { "finger count", "00CA010800", 0x9000, "01" },
                 { "production life-cycle data", "00CA9F7F00", 0x9000, "{PRODUCTION}" },
                 { "another GET DATA tag", "00CA5F2000", 0x6A88, "" },
                 { "reset security context", "0020FF08", 0x9000, "" },
                 { "verification status after the reset: tries restored by the match", "00200008", 0x63C3, "" },
                 { "sign after the reset", "002A9E9A14{SIGN_INPUT}00", 0x6982, "" },
                 { "miss 1", "00200008{OTHER}", 0x63C2, "" },
                 { "miss 2", "00200008{OTHER}", 0x63C1, "" },
                 { "miss 3, the last try", "00200008{OTHER}", 0x63C0, "" },
                 { "verification status when blocked", "00200008", 0x6983, "" },
                 { "the enrolled finger when blocked", "00200008{ENROLLED}", 0x6983, "" },
                 { "GET RESPONSE with nothing pending", "00C0000010", 0x6985, "" },
                 { "unknown instruction", "00FE000000", 0x6D00, "" },
                 { "proprietary class", "80A40004023F0000", 0x6E00, "" },
                 { "Lc longer than the data", "00A40004053F00", 0x6700, "" },
             });
}

TEST(CardEmulator, UnderT0LeavesDataForGetResponse)
{
    CardEmulator card(TestCards::standard());
    ASSERT_EQ(card.activeProtocol(), CardEmulator::Protocol::t0);
    runTable(card, {
                       { "select with FCP: 61xx", "00A40004023F0000", 0x610D, "" },
                       { "GET RESPONSE of a part", "00C0000008", 0x6105, "620B810203128201" },
                       { "GET RESPONSE of the rest", "00C0000005", 0x9000, "38 83023F00" },
                       { "nothing left", "00C0000005", 0x6985, "" },
                       { "select without FCP answers at once", "00A4000C0200BE", 0x9000, "" },
                       { "select EF 1D00 without FCP", "00A4000C021D00", 0x9000, "" },
                       { "case 2 commands answer at once", "00B0015003", 0x9000, "555657" },
                       { "read binary with Le 0 reads 256", "00B0000000", 0x9000, "*" },
                       { "a command with data: 61xx", "00A400040201D300", 0x610D, "" },
                       { "another command drops what was pending", "00200008", 0x63C3, "" },
                       { "so GET RESPONSE finds nothing", "00C000000D", 0x6985, "" },
                       { "finger count needs no GET RESPONSE", "00CA010800", 0x9000, "01" },
                   });
}

TEST(CardEmulator, CardWithoutEnrolledFingerRefusesTheMatch)
{
    CardImage image = TestCards::standard();
    image.fingerTemplates.clear();
    CardEmulator card(TestCards::speakingT1(image));
    card.setProtocol(CardEmulator::Protocol::t1);
    runTable(card, {
                       { "finger count", "00CA010800", 0x9000, "00" },
                       { "fingerprint with no finger enrolled", "00200008{ENROLLED}", 0x6A88, "" },
                       { "the try counter is untouched", "00200008", 0x63C3, "" },
                   });
}

TEST(CardEmulator, HandsEveryTryCounterChangeToPersistence)
{
    CardEmulator card(TestCards::speakingT1(TestCards::standard()));
    card.setProtocol(CardEmulator::Protocol::t1);
    std::vector<int> saved;
    card.setPersistence([&saved](const CardImage& image) { saved.push_back(image.tryCounter); });
    const Placeholders placeholders;
    card.transmit(bytesOf(placeholders.expand("00200008{OTHER}")));
    card.transmit(bytesOf(placeholders.expand("00200008{OTHER}")));
    card.transmit(bytesOf(placeholders.expand("00200008{ENROLLED}")));
    card.transmit(bytesOf(placeholders.expand("00200008{ENROLLED}"))); // no change, nothing saved
    EXPECT_EQ(saved, (std::vector<int> { 2, 1, 3 }));

    card.reset();
    EXPECT_FALSE(card.isVerified());
    EXPECT_EQ(card.tryCounter(), 3);
}

TEST(CardEmulator, RefusesImagesWithUnusableKeys)
{
    CardImage image = TestCards::standard();
    image.keys.front().privateKeyPem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    EXPECT_THROW(CardEmulator card(image), CardImageError);
}
