// Cards made by kavro-card, served by the emulated card behind the real kit,
// read the way the card manager reads them.

#include "tests/platform/cardkit/EmulatedReadersTest.h"
#include "tests/platform/cardkit/KitTestSession.h"
#include "tests/platform/cardkit/TemporaryFolder.h"
#include "tests/support/ReachableCopy.h"

#include "platform/cardkit/EmulatedReaders.h"
#include "platform/cardkit/HexText.h"
#include "platform/cardkit/RsaKey.h"
#include "tools/kavro-card/CardImageMaker.h"
#include "tools/kavro-card/GroupIdentity.h"
#include "tools/kavro-card/HolderIdentity.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kvcardkit;
using namespace kvcardkit::testing;

namespace
{
// ---- the card manager's view, rebuilt independently for the checks ----

std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // Walks one line at a time. A last line with no trailing newline still counts, because find
    // then gives npos and the line runs to the end of the text; start then passes text.size() and
    // the loop stops.
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Only the first '=' splits the line, so a value may itself hold '='. A line without one,
        // such as a blank line or zero padding, is skipped.
        const auto equals = line.find('=');
        // emplace keeps the first value when a key repeats, so a later line with the same key
        // cannot replace an earlier one.
        if (equals != std::string::npos)
            values.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

// The national-identity files: ISO 8859-1 in the first byte of each 2-byte unit.
std::string cardTextToUtf8(const std::string& units)
{
    std::string text;
    // Takes two bytes at a time and uses only the first of each unit. A trailing odd byte is
    // dropped, because index + 1 must still lie inside the text.
    for (std::size_t index = 0; index + 1 < units.size(); index += 2)
    {
        const auto byte = static_cast<unsigned char>(units[index]);
        // Below 0x80 the byte is the same character in UTF-8.
        if (byte < 0x80)
            text += static_cast<char>(byte);
        else
        {
            // ISO 8859-1 bytes from 0x80 up map onto U+0080..U+00FF, which UTF-8 writes as two
            // bytes led by C2 or C3. For example 0xE9 gives C3, then (0xE9 & 0x3F) | 0x80 = A9.
            text += static_cast<char>(byte < 0xC0 ? 0xC2 : 0xC3);
            text += static_cast<char>((byte & 0x3F) | 0x80);
        }
    }
    return text;
}

// Packs a five-number user id into one 40-bit value: the first number from bit 30, the second from
// bit 24, the last three a byte each. For 8.0.0.0.1 that is 8 << 30 plus 1, 0x0200000001, whose
// five bytes are 02 00 00 00 01.
uint64_t dottedValue(const std::string& dotted)
{
    uint64_t value = 0;
    std::size_t start = 0;
    // These shifts leave 10 bits for the first number and 6 for the second, matching the refusal
    // of a first number above 1023 and a second above 63.
    const int shifts[] = { 30, 24, 16, 8, 0 };
    for (int shift : shifts)
    {
        // For the last number find gives npos, so substr takes the rest of the text and start
        // moves to the end. An id with fewer than five numbers makes stoull see an empty string
        // and throw.
        const std::size_t end = dotted.find('.', start);
        value += std::stoull(dotted.substr(start, end - start)) << shift;
        start = end == std::string::npos ? dotted.size() : end + 1;
    }
    return value;
}

// Rebuilds the 16-byte banner only from record fields: 4 bytes of prefix, 4 of country code, 5 of
// user id and 3 of CP, in eight colon-separated groups of four hex digits. FEA0:0000, 250,
// 8.0.0.0.1 and 0 give FEA0:0000:0000:00FA:0200:0000:0100:0000.
std::string bannerFromRecords(const std::string& prefix, const std::string& country, const std::string& owner,
                              const std::string& cp)
{
    std::string prefixBytes;
    std::string digits;
    // Colons are dropped before decoding, so FEA0:0000 becomes the bytes FE A0 00 00.
    for (char c : prefix)
        if (c != ':')
            digits += c;
    EXPECT_TRUE(fromHexText(digits, prefixBytes));
    uint64_t px = 0;
    // At most the first four prefix bytes count. A shorter prefix leaves px smaller, and put()
    // then writes it with leading zero bytes.
    for (std::size_t index = 0; index < 4 && index < prefixBytes.size(); ++index)
        px = (px << 8) | static_cast<uint8_t>(prefixBytes[index]);
    std::string bytes;
    // Appends the low count bytes of value, most significant first.
    auto put = [&bytes](uint64_t value, int count)
    {
        for (int index = count - 1; index >= 0; --index)
            bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    };
    put(px, 4);
    put(std::stoull(country), 4);
    put(dottedValue(owner), 5);
    put(std::stoull(cp), 3);
    const std::string hex = hexOf(bytes);
    std::string text;
    // Puts a colon before every group of four hex digits except the first.
    for (std::size_t index = 0; index < hex.size(); index += 4)
        text += (index == 0 ? "" : ":") + hex.substr(index, 4);
    return text;
}

// Deleter that lets KeyPointer release the key with EVP_PKEY_free.
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

// The public key as the card manager builds it from EF 0001: modulus at 7-134, exponent at 137-139.
KeyPointer publicKeyFromObject(const std::string& object)
{
    // The offsets are fixed, so the object must hold at least 140 bytes; the test asserts that
    // size before calling.
    const auto* bytes = reinterpret_cast<const unsigned char*>(object.data());
    std::unique_ptr<BIGNUM, decltype(&BN_free)> modulus(BN_bin2bn(bytes + 7, 128, nullptr), BN_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> exponent(BN_bin2bn(bytes + 137, 3, nullptr), BN_free);
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get());
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get());
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> parameters(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                       OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // These expectations record a failure without stopping the test; the caller's ASSERT_TRUE on
    // the returned pointer is what stops it.
    EXPECT_EQ(EVP_PKEY_fromdata_init(context.get()), 1);
    EXPECT_EQ(EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()), 1);
    return KeyPointer(key);
}

// Recovers, with the public key, the PKCS#1 v1.5 payload a signature carries, so the test can
// compare it with the digest the card was asked to sign.
std::string verifyRecover(EVP_PKEY* key, const std::string& signature)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), EVP_PKEY_CTX_free);
    // 256 bytes holds the payload of any key up to 2048 bits.
    unsigned char out[256];
    size_t length = sizeof out;
    // Any failing step returns a fixed text instead of bytes, so the comparison with the digest
    // fails and shows a readable value.
    if (EVP_PKEY_verify_recover_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_verify_recover(context.get(), out, &length, reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size()) != 1)
        return "verification failed";
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string encryptWithPem(const std::string& pem, const std::string& plain)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    KeyPointer key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(key);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
    unsigned char out[256];
    size_t length = sizeof out;
    EXPECT_EQ(EVP_PKEY_encrypt_init(context.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), 1);
    EXPECT_EQ(EVP_PKEY_encrypt(context.get(), out, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                               plain.size()),
              1);
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string commonNameOf(const std::string& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves the pointer it is given past what it parsed, which is why a local copy of the
    // pointer is passed.
    std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &bytes, long(der.size())), X509_free);
    if (!certificate)
        return "no certificate";
    // The buffer starts zeroed, so a subject with no common name yields an empty string.
    char text[1000] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, text, sizeof text);
    return text;
}

// The holder most tests start from. The first name is UTF-8 whose accented letters are inside ISO
// 8859-1, and created is the date the validity is counted from.
HolderDetails helene()
{
    HolderDetails holder;
    holder.civility = "Mme";
    holder.firstName = "H\xC3\xA9l\xC3\xA8ne";
    holder.surname = "Durand";
    holder.alias = "Sales manager";
    holder.userId = "8.0.0.0.1";
    holder.notify1 = "Carte de test";
    holder.created = "20260105";
    return holder;
}

// Fixture for tests that serve a made card through the emulated reader. Each test gets its own
// temporary folder.
class KavroCard : public EmulatedReadersTest
{
protected:
    /** Saves the image and shows it in the emulated reader, as TARNIL_CARD_IMAGE does. */
    std::string serve(const CardImage& image)
    {
        // Every call writes the same file name in the test's folder, so a later call replaces the
        // earlier image.
        const std::string path = folder.path + "/holder.card.json";
        image.save(path);
        ::setenv(EmulatedReaders::imageVariable, path.c_str(), 1);
        return path;
    }

    static const GroupIdentity& group()
    {
        // Function-local static: the group is made once, on first use, and shared by every test in
        // the process, so all cards made here carry one certificate.
        static const GroupIdentity made = GroupIdentity::make();
        return made;
    }

    TemporaryFolder folder { "kavro-card" };
};

TEST(HolderIdentity, DerivesBannerAndUserId)
{
    // Rows traced through the banner layout: 1.2.3.4.5 packs to 0x0042030405, giving 0042:0304:05
    // in the banner; 1023.63.255.255.255 sets all 40 bits; 7.0.0.0.0 is 0x01C0000000; CP 291 is
    // 0x000123 in the last three bytes.
    const struct
    {
        const char* userId;
        const char* prefix;
        uint32_t country;
        uint32_t cp;
        const char* banner;
        const char* cardUserId;
    } cases[] = {
        { "8.0.0.0.1", "FEA0:0000", 250, 0, "FEA0:0000:0000:00FA:0200:0000:0100:0000", "8.0.0.0.1" },
        { "8.0.0.0.9", "FEA0:0000", 250, 0, "FEA0:0000:0000:00FA:0200:0000:0900:0000", "8.0.0.0.9" },
        { "1.2.3.4.5", "fea0:0001", 250, 0, "FEA0:0001:0000:00FA:0042:0304:0500:0000", "FEA0:0001~1.2.3.4.5" },
        { "1023.63.255.255.255", "FEA0:0000", 1, 291, "FEA0:0000:0000:0001:FFFF:FFFF:FF00:0123",
          "1023.63.255.255.255" },
        { "08.0.0.0.02", "FEA0:0000", 250, 0, "FEA0:0000:0000:00FA:0200:0000:0200:0000", "8.0.0.0.2" },
        { "7.0.0.0.0", "0001:0002", 0, 0, "0001:0002:0000:0000:01C0:0000:0000:0000", "0001:0002~7.0.0.0.0" },
    };
    // Only a prefix other than FEA0:0000 puts the prefix and ~ in front of the card user id. The
    // prefix comes out in upper case, and the id's numbers lose their leading zeros.
    for (const auto& test : cases)
    {
        HolderDetails holder;
        holder.firstName = "A";
        holder.surname = "B";
        holder.userId = test.userId;
        holder.prefix = test.prefix;
        holder.countryCode = test.country;
        holder.cp = test.cp;
        const HolderIdentity identity(holder);
        EXPECT_EQ(identity.bannerText(), test.banner) << test.userId;
        EXPECT_EQ(identity.cardUserId(), test.cardUserId) << test.userId;
    }
}

TEST(HolderIdentity, RefusesDetailsThatCannotGoOnACard)
{
    // The limits follow the banner layout: 10 and 6 bits for the first two id numbers, a byte for
    // each of the others, and 3 bytes of CP. A line break is refused because the records are
    // newline-separated key=value text, so that surname would add a UU line. 20250229 is refused
    // because 2025 has no 29 February.
    const struct
    {
        const char* what;
        void (*change)(HolderDetails&);
    } cases[] = {
        { "four numbers", [](HolderDetails& h) { h.userId = "1.2.3.4"; } },
        { "a first number above 1023", [](HolderDetails& h) { h.userId = "1024.0.0.0.0"; } },
        { "a second number above 63", [](HolderDetails& h) { h.userId = "1.64.0.0.0"; } },
        { "a last number above 255", [](HolderDetails& h) { h.userId = "1.0.0.0.256"; } },
        { "letters", [](HolderDetails& h) { h.userId = "a.b.c.d.e"; } },
        { "a prefix without colon", [](HolderDetails& h) { h.prefix = "FEA00000"; } },
        { "a prefix too long", [](HolderDetails& h) { h.prefix = "FEA0:00001"; } },
        { "a prefix not hexadecimal", [](HolderDetails& h) { h.prefix = "GEA0:0000"; } },
        { "no first name", [](HolderDetails& h) { h.firstName.clear(); } },
        { "no surname", [](HolderDetails& h) { h.surname.clear(); } },
        { "a line break in a name", [](HolderDetails& h) { h.surname = "Mar\nUU=1.1.1.1.1"; } },
        { "a blank around a name", [](HolderDetails& h) { h.alias = " Bob"; } },
        { "a name beyond ISO 8859-1", [](HolderDetails& h) { h.firstName = "\xC5\x81ukasz"; } },
        { "a name that is not UTF-8", [](HolderDetails& h) { h.firstName = "\xFF"; } },
        { "a date that does not exist", [](HolderDetails& h) { h.created = "20250229"; } },
        { "a date with dashes", [](HolderDetails& h) { h.created = "2025-1-01"; } },
        { "CP above 24 bits", [](HolderDetails& h) { h.cp = 0x1000000; } },
    };
    // Starts each row from a minimal holder with only a first name and surname, so the row's
    // change is the only thing to refuse.
    for (const auto& test : cases)
    {
        HolderDetails holder;
        holder.firstName = "A";
        holder.surname = "B";
        test.change(holder);
        EXPECT_THROW(HolderIdentity identity(holder), std::invalid_argument) << test.what;
    }
}

// Reads back through the kit every part the card manager uses: both identity records, the chip
// serial, the probe's files, the data store, the national-identity files, and the key object,
// along with a signature and a decipherment made with the card's key.
TEST_F(KavroCard, MakesACardTheKitServesConsistently)
{
    const HolderDetails holder = helene();
    const MadeCard made = CardImageMaker::make(holder, group());
    serve(made.image);
    KitTestSession session;
    // open, card and connect are asserted in this order; every read below needs a connected card.
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_NE(session.card(), nullptr);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);

    // The identity records.
    std::string cardRecord;
    std::string holderRecord;
    // Each path is a DF then an EF: 00BE/00C1 is the card record and 00BE/1D00 the holder record.
    ASSERT_EQ(session.readFile({ 0x00BE, 0x00C1 }, cardRecord), DA3ZARO_OK);
    ASSERT_EQ(session.readFile({ 0x00BE, 0x1D00 }, holderRecord), DA3ZARO_OK);
    auto basic = keyValues(cardRecord);
    auto person = keyValues(holderRecord);
    EXPECT_EQ(basic["CV"], "1.0");
    EXPECT_EQ(basic["PX"], "FEA0:0000");
    EXPECT_EQ(basic["UU"], "8.0.0.0.1");
    EXPECT_EQ(basic["DC"], "20260105");
    EXPECT_EQ(person["N1"], holder.firstName);
    EXPECT_EQ(person["S1"], "Durand");
    EXPECT_EQ(person["CT"], "Mme");
    EXPECT_EQ(person["AS"], "Sales manager");
    EXPECT_EQ(person["CC"], "250");
    EXPECT_EQ(person["IQ"], "NATIONAL ID");
    EXPECT_EQ(person["CP"], "0");
    EXPECT_EQ(person["DC"], "20260105");
    // DU is DC one year on: 20260105 gives 20270105.
    EXPECT_EQ(person["DU"], "20270105");
    // No second first name was given, so N2 must be absent, not just empty.
    EXPECT_EQ(person.count("N2"), 0u);

    // The banner the card manager derives matches what the tool announced.
    EXPECT_EQ(bannerFromRecords(basic["PX"], person["CC"], basic["UU"], person["CP"]), made.bannerText);
    EXPECT_EQ(made.bannerText, "FEA0:0000:0000:00FA:0200:0000:0100:0000");
    EXPECT_EQ(made.cardUserId, "8.0.0.0.1");

    // The serial of EF 00C1 is the one the production data give.
    std::string answer;
    // GET DATA for tag 9F7F. The answer starts with the tag and the length byte 0x2A; 3 + 42 bytes
    // of data, plus 2 more bytes, make 47.
    ASSERT_EQ(session.transmit(bytesOf("00CA9F7F00"), answer), DA3ZARO_OK);
    ASSERT_EQ(answer.size(), 47u);
    EXPECT_EQ(hexOf(answer.substr(0, 3)), "9F7F2A");
    // The serial is built from answer bytes 21-22, then 19-20, then 15-18, each in hex after
    // KVC7-.
    const std::string derived =
        "KVC7-" + hexOf(answer.substr(21, 2)) + "-" + hexOf(answer.substr(19, 2)) + "-" + hexOf(answer.substr(15, 4));
    // The same value must be in the SN field and in what the tool reported.
    EXPECT_EQ(basic["SN"], derived);
    EXPECT_EQ(made.serialNumber, derived);

    // The probe's files: DF 01D3 with content, DF 00BA, key 1, a registration file of more than 50 bytes.
    uint32_t size = 0;
    // The files a probe looks for: DF 01D3 with content, DF 00BA, and DF 00BE reporting at least 4
    // bytes.
    ASSERT_EQ(session.selectPath({ 0x01D3 }, size), DA3ZARO_OK);
    EXPECT_GT(size, 0u);
    ASSERT_EQ(session.selectPath({ 0x00BA }, size), DA3ZARO_OK);
    ASSERT_EQ(session.selectPath({ 0x00BE }, size), DA3ZARO_OK);
    EXPECT_GE(size, 4u);
    // Key 1 is checked while DF 00BE is selected.
    EXPECT_EQ(da3Zaro_CheckKey(session.card(), 1), DA3ZARO_OK);
    std::string registration;
    ASSERT_EQ(session.readFile({ 0x00BE, 0x00C0 }, registration), DA3ZARO_OK);
    // Trailing zero bytes are padding. If the file were all zeros, find_last_not_of would give
    // npos, npos + 1 would wrap to 0, and everything would be erased.
    registration.erase(registration.find_last_not_of('\0') + 1);
    // The default registration file is over 50 bytes, whereas StatesTheRegistrationAsAsked expects
    // 50 or fewer for an initialised one.
    EXPECT_GT(registration.size(), 50u);

    // The data store: key 0 is the group's certificate.
    std::string directory;
    // The data-store directory is 5 bytes: three zero bytes, then the big-endian id of the EF
    // holding key 0.
    ASSERT_EQ(session.readFile({ 0x00BE, 0x00A1 }, directory), DA3ZARO_OK);
    ASSERT_EQ(directory.size(), 5u);
    EXPECT_EQ(hexOf(directory.substr(0, 3)), "000000");
    const auto storeFile =
        static_cast<uint16_t>((static_cast<uint8_t>(directory[3]) << 8) | static_cast<uint8_t>(directory[4]));
    // The store EF lies in DF 00BA, so that DF is selected first and the EF is then selected by
    // its id alone.
    ASSERT_EQ(session.selectPath({ 0x00BA }, size), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_SelectFile(session.card(), storeFile, &size), DA3ZARO_OK);
    // The store EF must be at most 2000 bytes, and the whole of it is read in one call.
    EXPECT_LE(size, 2000u);
    std::vector<uint8_t> area(size);
    uint32_t length = size;
    ASSERT_EQ(da3Zaro_ReadBinary(session.card(), 0, area.data(), &length, nullptr, nullptr), DA3ZARO_OK);
    const std::string certificate(area.begin(), area.end());
    // The area must be exactly the group's DER certificate, with no bytes after it.
    EXPECT_EQ(certificate, group().certificateDer());
    EXPECT_EQ(commonNameOf(certificate), "KAVRO DEMO AUTHENTICATION GROUP");

    // The national-identity files, in the card's 2-byte text.
    const struct
    {
        uint16_t id;
        std::string text;
    } national[] = { { 0xFF01, holder.firstName }, { 0xFF02, "Durand" }, { 0xFF0A, "Mme" },
                     { 0xFF0C, "Sales manager" },  { 0xFF15, "250" },    { 0xFF16, person["IN"] },
                     { 0xFF21, "Carte de test" } };
    // Each file holds its text as 2-byte units. The expected IN comes from the holder record, so
    // that file is checked against the record, not against a fixed value.
    for (const auto& file : national)
    {
        std::string bytes;
        ASSERT_EQ(session.readFile({ 0x01D3, file.id }, bytes), DA3ZARO_OK) << std::hex << file.id;
        EXPECT_EQ(cardTextToUtf8(bytes), file.text) << std::hex << file.id;
    }
    // With no N2, EF FF07 is not on the card, and selecting it gives a card status error.
    EXPECT_EQ(session.selectPath({ 0x01D3, 0xFF07 }, size), DA3ZARO_E_CARD_STATUS) << "no second name";

    // The public key object, and signatures that verify with it.
    std::string object;
    ASSERT_EQ(session.readFile({ 0x01DF, 0x0001 }, object), DA3ZARO_OK);
    // 140 bytes: a 7-byte header, the 128-byte modulus, a 2-byte tag and length at 135, and the
    // 3-byte exponent at 137 — the offsets publicKeyFromObject reads.
    ASSERT_EQ(object.size(), 140u);
    EXPECT_EQ(hexOf(object.substr(0, 7)), "7F498188818180");
    EXPECT_EQ(hexOf(object.substr(135, 2)), "8203");
    const KeyPointer publicKey = publicKeyFromObject(object);
    ASSERT_TRUE(publicKey);

    // The card has one enrolled finger. The signature below is attempted only after
    // captureAndVerify succeeds.
    int32_t fingers = 0;
    ASSERT_EQ(da3Zaro_GetFingerCount(session.card(), &fingers), DA3ZARO_OK);
    EXPECT_EQ(fingers, 1);
    ASSERT_EQ(session.captureAndVerify(), DA3ZARO_OK) << "the reader presents the enrolled finger";
    // DF 00BE is selected again before the security environment is set for key 0x11.
    ASSERT_EQ(session.selectPath({ 0x00BE }, size), DA3ZARO_OK);
    // Exactly 20 bytes, the length passed to the signature operation.
    const std::string digest = "twenty bytes digest.";
    ASSERT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), DA3ZARO_MSE_SIGNATURE, 0x11, 1), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_COMPUTE_SIGNATURE,
                                               reinterpret_cast<const uint8_t*>(digest.data()), 20),
              DA3ZARO_OK);
    // The signature returned through lastData must recover to the digest under the public key read
    // from the card itself.
    EXPECT_EQ(verifyRecover(publicKey.get(), session.lastData()), digest);

    // 52 bytes of 0x5C, enciphered with the PEM key the tool reported. The card must decipher the
    // 128-byte cryptogram back to these bytes, which ties that PEM to the card's key.
    const std::string tokenKey(52, '\x5C');
    const std::string cryptogram = encryptWithPem(made.publicKeyPem, tokenKey);
    ASSERT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), DA3ZARO_MSE_DECIPHERMENT, 0x11, 1), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_DECIPHER,
                                               reinterpret_cast<const uint8_t*>(cryptogram.data()), 128),
              DA3ZARO_OK);
    EXPECT_EQ(session.lastData(), tokenKey);
}

// Initialised gives a registration file of 1 to 50 bytes, key 1 and its public key object; none
// gives none of these.
TEST_F(KavroCard, StatesTheRegistrationAsAsked)
{
    const struct
    {
        Registration registration;
        bool registrationFile;
        bool key;
    } cases[] = {
        { Registration::initialised, true, true },
        { Registration::none, false, false },
    };
    for (const auto& test : cases)
    {
        CardOptions options;
        options.registration = test.registration;
        const MadeCard made = CardImageMaker::make(helene(), group(), options);
        // The reader state is cleared before each case, so the next session reads the newly served
        // image.
        EmulatedReaders::instance().clear();
        serve(made.image);
        KitTestSession session;
        ASSERT_EQ(session.open(), DA3ZARO_OK);
        ASSERT_EQ(session.connect(), DA3ZARO_OK);
        std::string registration;
        EXPECT_EQ(session.readFile({ 0x00BE, 0x00C0 }, registration),
                  test.registrationFile ? DA3ZARO_OK : DA3ZARO_E_CARD_STATUS);
        if (test.registrationFile)
        {
            // Strips the zero padding as above before measuring.
            registration.erase(registration.find_last_not_of('\0') + 1);
            EXPECT_GT(registration.size(), 0u);
            EXPECT_LE(registration.size(), 50u);
        }
        uint32_t size = 0;
        ASSERT_EQ(session.selectPath({ 0x00BE }, size), DA3ZARO_OK);
        EXPECT_EQ(da3Zaro_CheckKey(session.card(), 1), test.key ? DA3ZARO_OK : DA3ZARO_E_CARD_STATUS);
        EXPECT_EQ(session.selectPath({ 0x01DF, 0x0001 }, size), test.key ? DA3ZARO_OK : DA3ZARO_E_CARD_STATUS);
    }
}

// DU moves the year on and keeps the day, even when that names 29 February of a year without one.
// The image is read directly, with no session.
TEST_F(KavroCard, ValidityFollowsALeapDay)
{
    HolderDetails holder = helene();
    holder.created = "20240229";
    const MadeCard made = CardImageMaker::make(holder, group());
    const auto person = keyValues(made.image.find({ 0x00BE, 0x1D00 })->data);
    EXPECT_EQ(person.at("DC"), "20240229");
    EXPECT_EQ(person.at("DU"), "20250229") << "the year moves on, the day stays, as the card manager derives it";
}

TEST_F(KavroCard, KeepsTheTryCounterAcrossARestart)
{
    CardOptions options;
    // The reader presents a finger other than the enrolled one, so verification fails and costs
    // one try.
    options.reader.finger = PresentedFinger::other;
    const MadeCard made = CardImageMaker::make(helene(), group(), options);
    const std::string path = serve(made.image);
    {
        KitTestSession session;
        ASSERT_EQ(session.open(), DA3ZARO_OK);
        ASSERT_EQ(session.connect(), DA3ZARO_OK);
        EXPECT_EQ(session.captureAndVerify(), DA3ZARO_E_CARD_STATUS);
        // 63C4 is the ISO 7816 status for a failed check with 4 tries left.
        EXPECT_EQ(session.lastStatus(), 0x63C4);
    }
    // The session closed at the end of the block above, and the image file now records 4 tries.
    EXPECT_EQ(CardImage::load(path).tryCounter, 4);
    // From here the try count can come only from the saved file.
    EmulatedReaders::instance().clear(); // a new process knows nothing but the file

    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    std::string answer;
    // VERIFY with no data asks for the remaining tries without spending one; the answer must again
    // be 63C4.
    ASSERT_EQ(session.transmit(bytesOf("0020000800"), answer), DA3ZARO_OK);
    EXPECT_EQ(hexOf(answer), "63C4");
}

// A group made in memory has a private key. One rebuilt from its certificate, as DER or as PEM,
// has the same certificate but no private key.
TEST_F(KavroCard, TakesTheGroupFromItsCertificate)
{
    const GroupIdentity& made = group();
    EXPECT_FALSE(made.privateKeyPem().empty());
    EXPECT_TRUE(RsaKey::fromPrivatePem(made.privateKeyPem()).valid());

    const GroupIdentity fromDer = GroupIdentity::fromCertificate(made.certificateDer());
    EXPECT_EQ(fromDer.certificateDer(), made.certificateDer());
    EXPECT_TRUE(fromDer.privateKeyPem().empty());
    EXPECT_EQ(fromDer.commonName(), "KAVRO DEMO AUTHENTICATION GROUP");

    // The DER is turned into PEM with OpenSSL so that fromCertificate is also given the PEM form.
    const auto* bytes = reinterpret_cast<const unsigned char*>(made.certificateDer().data());
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &bytes, long(made.certificateDer().size())), X509_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    ASSERT_EQ(PEM_write_bio_X509(bio.get(), certificate.get()), 1);
    char* pem = nullptr;
    // pem points into the BIO's buffer, which lives as long as bio; the string is built with the
    // returned length.
    const long pemLength = BIO_get_mem_data(bio.get(), &pem);
    EXPECT_EQ(GroupIdentity::fromCertificate(std::string(pem, pemLength)).certificateDer(), made.certificateDer());

    EXPECT_THROW(GroupIdentity::fromCertificate("not a certificate"), std::invalid_argument);
    // make refuses a default-constructed GroupIdentity.
    EXPECT_THROW(CardImageMaker::make(helene(), GroupIdentity()), std::invalid_argument);
}

// Runs the built tool. The exit codes checked are 0 for success, 1 when an output would replace an
// existing file, and 2 for invalid arguments.
TEST_F(KavroCard, CommandLineWritesTheImageAndTheGroupBesideIt)
{
    const std::string tool = KAVRO_CARD_PATH;
    const std::string image = folder.path + "/bob.card.json";
    auto run = [&tool](const std::string& arguments)
    {
        // Output is discarded. A status not from a normal exit, such as death by a signal, maps to
        // -1.
        const int status = std::system((tool + " " + arguments + " > /dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Paths are put in single quotes so the shell passes each as one argument.
    const std::string bob = "--first-name Bob --surname Martin --user-id 8.0.0.0.2 --out '" + image + "'";

    // The first run writes the image and, beside it, group.key.pem and group.cert.der.
    ASSERT_EQ(run(bob + " --finger-after-ms 1500 --tries 4"), 0);
    struct stat status
    {
    };
    // The image and the group key must both have mode 0600.
    for (const char* name : { "/bob.card.json", "/group.key.pem" })
    {
        ASSERT_EQ(::stat((folder.path + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name << " holds a private key";
    }
    const CardImage first = CardImage::load(image);
    EXPECT_EQ(first.tryLimit, 4);
    EXPECT_EQ(first.reader.afterMilliseconds, 1500);
    std::ifstream groupFile(folder.path + "/group.cert.der", std::ios::binary);
    const std::string groupCertificate((std::istreambuf_iterator<char>(groupFile)), std::istreambuf_iterator<char>());
    // EF 00BA/0B00 in the image must be the group certificate written beside it.
    EXPECT_EQ(first.find({ 0x00BA, 0x0B00 })->data, groupCertificate);

    EXPECT_EQ(run(bob), 1) << "an existing image is not replaced without --force";
    const std::string carol = folder.path + "/carol.card.json";
    // Without --group-cert, a second image in the same folder would write a new group key where
    // one already exists.
    EXPECT_EQ(run("--first-name Carol --surname Petit --user-id 8.0.0.0.3 --out '" + carol + "'"), 1)
        << "an existing group key is not replaced";
    // With --group-cert the existing certificate is used, so both cards carry the same group.
    ASSERT_EQ(run("--first-name Carol --surname Petit --user-id 8.0.0.0.3 --out '" + carol + "' --group-cert '" +
                  folder.path + "/group.cert.der'"),
              0);
    EXPECT_EQ(CardImage::load(carol).find({ 0x00BA, 0x0B00 })->data, groupCertificate) << "one group, two cards";

    // Exit 2 for a missing surname, a four-number user id, --tries 16 and an unknown option.
    EXPECT_EQ(run("--first-name Bob --out '" + folder.path + "/x.json'"), 2) << "no surname";
    EXPECT_EQ(run("--first-name Bob --surname Martin --user-id 8.0.0.0 --out '" + folder.path + "/x.json'"), 2);
    EXPECT_EQ(run("--first-name Bob --surname Martin --tries 16 --out '" + folder.path + "/x.json'"), 2);
    EXPECT_EQ(run("--no-such-option"), 2);
    // None of the refused runs created x.json.
    EXPECT_NE(::access((folder.path + "/x.json").c_str(), F_OK), 0) << "nothing written on a refusal";
}

// The tool holds private keys in memory: it makes itself non-dumpable before it reads anything. Seen from
// outside while it waits on its input (a pipe): the system then gives its /proc files to root, whatever user
// it runs as (here another user than root, so that the owner tells, running a copy that user can reach).
TEST_F(KavroCard, TheToolIsNotDumpableWhileItWorks)
{
    // Runs a copy of the tool that the other user can reach. Every environment entry except
    // LD_LIBRARY_PATH is passed on, and the copy's own library path setting takes its place.
    const reachablecopy::ReachableCopy tool(KAVRO_CARD_PATH);
    ASSERT_FALSE(tool.program.empty());
    std::vector<std::string> settings { tool.libraryPathSetting() };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0)
            settings.emplace_back(*entry);
    std::vector<char*> environment;
    // environment holds pointers into settings, so settings must stay alive until execle.
    for (auto& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    const std::string input = folder.path + "/group.pipe";
    // The folder is opened to all users, so that the user the tool runs as can open the pipe in
    // it.
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0);
    // As root the child runs as uid 65534, otherwise as the current user. Either way the process
    // does not run as root, so an owner of 0 on its /proc file means it is non-dumpable.
    const uid_t runAs = ::geteuid() == 0 ? 65534 : ::geteuid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The group is dropped before the user, because after setuid a non-root process can no
        // longer change its group. 126 marks a failed drop and 127 a failed exec; both are checked
        // at the end.
        if (::geteuid() == 0 && (::setgid(runAs) != 0 || ::setuid(runAs) != 0))
            ::_exit(126);
        const std::string out = folder.path + "/never.card.json";
        ::execle(tool.program.c_str(), "kavro-card", "--first-name", "Bob", "--surname", "Martin", "--out", out.c_str(),
                 "--group-cert", input.c_str(), static_cast<char*>(nullptr), environment.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // The pipe takes a writer only once the tool opened it for reading, which it does after its start.
    int writer = -1;
    // A non-blocking open for writing fails until some process has the pipe open for reading.
    // 600000 retries with 100 µs sleeps wait at least a minute in sleeps alone.
    for (int attempt = 0; attempt < 600000 && writer < 0; ++attempt)
    {
        writer = ::open(input.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            ::usleep(100);
    }
    ASSERT_GE(writer, 0) << "the tool never read its input";
    struct stat status
    {
    };
    // Read while the tool is blocked on its input. The Uid line confirms it runs as runAs, so the
    // owner of 0 comes from non-dumpability.
    const std::string procStatus = "/proc/" + std::to_string(child) + "/status";
    EXPECT_EQ(::stat(procStatus.c_str(), &status), 0);
    std::ifstream statusFile(procStatus);
    const std::string statusText((std::istreambuf_iterator<char>(statusFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(statusText.find("Uid:\t" + std::to_string(runAs)), std::string::npos) << statusText;
    EXPECT_EQ(status.st_uid, 0u) << "the tool's process is dumpable";
    ::close(writer);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) != 126 && WEXITSTATUS(exitStatus) != 127)
        << exitStatus;
}

} // namespace
