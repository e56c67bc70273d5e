// The card's public key as PEM and the holder's self-issued certificate.
#include "CardTestBed.h"

#include "security/crypto/PublicKeyPem.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

using namespace cardtests;
using kvcardkit::CardImage;

namespace
{
// The key's data object is the file 0x0001 in this directory.
const std::vector<std::uint16_t> publicKeyDirectory = { 0x01DF };

// Compares the parsed keys rather than the PEM text; if either side fails to parse, the keys do
// not count as the same.
bool sameKey(const std::string& pemA, const std::string& pemB)
{
    const auto a = kvdoc::readPublicKeyPem(pemA);
    const auto b = kvdoc::readPublicKeyPem(pemB);
    return a && b && EVP_PKEY_eq(a.get(), b.get()) == 1;
}

// Returns "(none)" when the name has no entry for nid; longer text is cut to fit the 256-byte
// buffer.
std::string nameEntry(X509_NAME* name, int nid)
{
    char text[256] = {};
    if (X509_NAME_get_text_by_NID(name, nid, text, sizeof text) < 0)
        return "(none)";
    return text;
}

class CardPublicKey : public EmulatedCardTest
{
};

TEST_F(CardPublicKey, PemEqualsTheImagesPublicKey)
{
    const kvcardkit::MadeCard made = makeCard();
    kvcard::CardManager& cardManager = probed(made.image);
    // Preset so the test would notice if a successful read left the string unchanged.
    std::string pem = "left as it was";
    ASSERT_EQ(cardManager.readPublicKeyPem(pem), kvcard::readSuccess);
    // rfind from position 0 only matches at the start, so this checks that the PEM begins with the
    // header.
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_TRUE(sameKey(pem, made.publicKeyPem));
}

TEST_F(CardPublicKey, PublicKeyFileMustHoldTheWholeDataObject)
{
    const kvcardkit::MadeCard made = makeCard();
    const std::string object = made.image.find({ 0x01DF, 0x0001 })->data;
    // The standard object is 140 bytes; each case below cuts, edits or pads it.
    ASSERT_EQ(object.size(), 140u);
    struct Case
    {
        const char* name;
        std::string file;
        kvcard::ReadInfoStatus expected;
    };
    std::string wrongTag = object;
    // Offset 135 holds the exponent's tag, 0x82 as the parsing test builds it; 0x83 puts a
    // different tag there.
    wrongTag[135] = '\x83';
    const std::vector<Case> cases = {
        { "exactly 100 bytes", object.substr(0, 100), kvcard::readDriverError },
        { "modulus but no exponent", object.substr(0, 136), kvcard::readDriverError },
        { "one byte short", object.substr(0, 139), kvcard::readDriverError },
        { "exponent tag elsewhere", wrongTag, kvcard::readDriverError },
        { "larger than the area", object + std::string(4861, '\0'), kvcard::readDriverError },
        { "whole object", object, kvcard::readSuccess },
        { "whole object and padding", object + std::string(20, '\0'), kvcard::readSuccess },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        startAfresh();
        CardImage image = made.image;
        image.putFile(publicKeyDirectory, 0x0001, c.file);
        kvcard::CardManager& cardManager = probed(image);
        std::string pem = "unchanged";
        EXPECT_EQ(cardManager.readPublicKeyPem(pem), c.expected);
        if (c.expected == kvcard::readSuccess)
        {
            EXPECT_TRUE(sameKey(pem, made.publicKeyPem));
        }
        else
        {
            // On every failure the output string is left as it was.
            EXPECT_EQ(pem, "unchanged");
        }
    }
}

TEST_F(CardPublicKey, MissingKeyFileIsACardFailure)
{
    CardImage image = makeCard().image;
    removeFile(image, publicKeyDirectory, 0x0001);
    kvcard::CardManager& cardManager = probed(image);
    std::string der = "old";
    // A missing key file gives readCardFailure, and the output is emptied rather than left as
    // "old".
    EXPECT_EQ(cardManager.buildUserCertificate(der), kvcard::readCardFailure);
    EXPECT_EQ(der, "");
}

TEST_F(CardPublicKey, CertificateParsesBackWithKeyNameSerialAndValidity)
{
    struct Case
    {
        const char* chipSerial;
        long serial;
    };
    // The chip serial's eight hex digits are read as a 32-bit two's-complement number, so 80000001
    // gives -2147483647 and FFFFFFFF gives -1.
    const Case cases[] = { { "0000002A", 42 }, { "80000001", -2147483647L }, { "FFFFFFFF", -1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chipSerial);
        startAfresh();
        kvcardkit::CardOptions options;
        options.chipSerial = c.chipSerial;
        const kvcardkit::MadeCard made = makeCard(sampleHolder(), options);
        kvcard::CardManager& cardManager = probed(made.image);
        ASSERT_EQ(cardManager.readRegisteredInfo(), kvcard::readSuccess);

        std::time_t before = std::time(nullptr);
        std::string der;
        ASSERT_EQ(cardManager.buildUserCertificate(der), kvcard::readSuccess);
        std::time_t after = std::time(nullptr);

        const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
        kvdoc::openssl::CertificatePtr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
        ASSERT_TRUE(certificate);
        // d2i_X509 advances the cursor past what it parsed; ending at the string's end means the
        // DER has nothing after the certificate.
        EXPECT_EQ(cursor, reinterpret_cast<const unsigned char*>(der.data()) + der.size()); // nothing else
        // Version value 0 is an X.509 v1 certificate.
        EXPECT_EQ(X509_get_version(certificate.get()), 0);
        EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(certificate.get())), c.serial);

        X509_NAME* subject = X509_get_subject_name(certificate.get());
        EXPECT_EQ(nameEntry(subject, NID_commonName), made.bannerText);
        EXPECT_EQ(nameEntry(subject, NID_countryName), "FR");
        EXPECT_EQ(nameEntry(subject, NID_organizationName), "kavro");
        EXPECT_EQ(nameEntry(subject, NID_organizationalUnitName), "pilot");
        // Issuer and subject are the same name, so the certificate is self-issued.
        EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(certificate.get())), 0);

        kvdoc::openssl::KeyPtr key(X509_get_pubkey(certificate.get()));
        const auto imageKey = kvdoc::readPublicKeyPem(made.publicKeyPem);
        ASSERT_TRUE(key && imageKey);
        EXPECT_EQ(EVP_PKEY_eq(key.get(), imageKey.get()), 1);

        int days = 0;
        int seconds = 0;
        ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate.get()),
                                 X509_get0_notAfter(certificate.get())),
                  1);
        // The validity period is exactly 2000 days, with no seconds left over.
        EXPECT_EQ(days, 2000);
        EXPECT_EQ(seconds, 0);
        // Made now: after the second before the call, at or before its end.
        before -= 1;
        // X509_cmp_time gives -1 when the times are equal, so notBefore could fall in the very
        // second of before; moving before back one second still accepts that.
        EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(certificate.get()), &before), 1);
        EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(certificate.get()), &after), -1);

        // Unsigned: an empty signature that no verifier accepts.
        const ASN1_BIT_STRING* signature = nullptr;
        const X509_ALGOR* algorithm = nullptr;
        X509_get0_signature(&signature, &algorithm, certificate.get());
        ASSERT_NE(signature, nullptr);
        EXPECT_EQ(ASN1_STRING_length(signature), 0);
        EXPECT_NE(X509_verify(certificate.get(), key.get()), 1);
    }
}

TEST_F(CardPublicKey, CertificateNeedsAFourGroupSerial)
{
    kvcard::CardManager& cardManager = probed(makeCard().image);
    ASSERT_EQ(cardManager.readRegisteredInfo(), kvcard::readSuccess);
    // Only three dash groups, where the certificate serial is taken from the fourth.
    cardManager.basicInfo.SERIAL_NUMBER = "KVC7-4812-0102";
    std::string der = "old";
    EXPECT_EQ(cardManager.buildUserCertificate(der), kvcard::readDataMissing);
    // On this failure too the output is emptied.
    EXPECT_EQ(der, "");
}

} // namespace
