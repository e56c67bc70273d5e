// The read routes, the directory, the certificate request and the verification page, and
// how the portal refuses paths, accounts and methods.

#include "PortalTestSupport.h"

#include "model/base/ByteCodecs.h"
#include "model/base/GeoDateTime.h"
#include "model/base/RegexCache.h"
#include "model/document/Tarnil.h"
#include "tools/portal/ItemBytes.h"
#include "tools/portal/SealedDocumentCheck.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

using namespace portaltest;

namespace
{
// Uses PortalTest's default emulator options unchanged.
class RoutesTest : public PortalTest
{
};

struct Refusal
{
    const char* method;
    std::string path;
    long status;
    std::string body;
};

// Returns the line at a zero-based index, without its newline. For example, index 1 of "a\nb\nc"
// starts after the first '\n', at position 2, and gives "b".
std::string lineOf(const std::string& text, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t line = 0; line < index; ++line)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(RoutesTest, RefusesUnknownPathsAccountsAndMethodsWithOneLine)
{
    // Registered so that Bob's copy name exists for the document-specific refusals below.
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::vector<Refusal> cases {
        { "GET", "/nothing/here", 404, "no such route" },
        { "PUT", ownerPath("bob") + "/store/2/list", 404, "no such route" },
        { "PUT", ownerPath("bob") + "/store/1/list/more", 404, "no such route" },
        { "PUT", "/account/owner/0.0.0.0.0/store/0/list", 404, "unknown account 0.0.0.0.0" },
        { "PUT", "/account/owner/8.0.0.0.7/store/0/list", 404, "unknown account 8.0.0.0.7" },
        // Out-of-range numbers would fold onto another account's id.
        { "PUT", "/account/owner/8.64.0.0.2/store/0/list", 404, "unknown account 8.64.0.0.2" },
        { "PUT", "/account/owner/FEA1:0000~8.0.0.0.2/store/0/list", 404, "unknown account FEA1:0000~8.0.0.0.2" },
        { "GET", ownerPath("bob") + "/store/0/list", 405, "this path takes PUT" },
        { "PUT", ownerPath("bob") + "/store/0/tarnil/*.*", 405, "this path takes GET" },
        { "POST", "/community/*/directory", 405, "this path takes GET" },
        { "GET", "/community/other/directory", 404, "unknown community other" },
        { "GET", ownerPath("bob") + "/store/1/tarnil/" + registration.name(1), 404,
          "no document " + registration.name(1) + " in store 1" },
        { "PUT", ownerPath("bob") + "/store/0/tarnil/" + registration.name(1) + "/*", 404,
          "a copy in store 0 must be accepted first: " + registration.name(1) },
        { "PUT", ownerPath("alice") + "/store/0/tarnil/" + registration.name(1) + "/trailer", 404,
          "no document " + registration.name(1) + " in store 0" },
    };
    for (const Refusal& refusal : cases)
    {
        // A GET goes without a body; every other method sends the placeholder body.
        const std::string body = std::string(refusal.method) == "GET" ? std::string() : placeholderBody;
        // httpRequest takes the method explicitly, so POST and wrong-verb cases can be sent.
        const HttpReply reply = httpRequest(url(refusal.path), body, refusal.method);
        EXPECT_EQ(reply.status, refusal.status) << refusal.method << " " << refusal.path;
        EXPECT_EQ(reply.body, refusal.body) << refusal.method << " " << refusal.path;
    }
    // Outside the prefix nothing is the portal's.
    const HttpReply outside =
        httpRequest(emulator->baseUrl().substr(0, emulator->baseUrl().size() - 7) + "/community/*/directory", "");
    EXPECT_EQ(outside.status, 404);
}

TEST_F(RoutesTest, EmptyStoresAnswerAComment)
{
    // Carol has nothing, so the listing is only a header comment with her account 8.0.0.0.3 and a
    // count of 0.
    const HttpReply listing = put(ownerPath("carol") + "/store/0/list", placeholderBody);
    ASSERT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body, "# store 0 of 8.0.0.0.3: 0 documents\n");
    const HttpReply summary = get(ownerPath("carol") + "/store/1/tarnil/*.*");
    ASSERT_EQ(summary.status, 200);
    // The summary is the pattern, the count, then an ISO date-time with a signed offset, ending in
    // a newline.
    EXPECT_TRUE(kvutils::matchesWhole(summary.body,
                                      "\\*\\.\\*,0,\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d\\n"))
        << summary.body;
}

TEST_F(RoutesTest, ListingsSummariesAndExistenceAgreeWithTheCopyTheyName)
{
    const Registration first = registerDocument("alice", { bobContractor });
    const Registration second = registerDocument("carol", { { "bob", 1, "" } }, false);

    const HttpReply listing = put(ownerPath("bob") + "/store/0/list", placeholderBody);
    ASSERT_EQ(listing.status, 200);
    // Bob's store 0 must list both copies, in the order they were registered.
    EXPECT_EQ(lineOf(listing.body, 0), "# store 0 of 8.0.0.0.2: 2 documents");
    const std::string firstLine = lineOf(listing.body, 1);
    // A copy name here is 22 characters, so 23 characters take the name and its comma.
    EXPECT_EQ(firstLine.substr(0, 23), first.name(1) + ",");
    EXPECT_EQ(lineOf(listing.body, 2).substr(0, 22), second.name(1));

    // Decoded paths: %2A.%2A is *.*, and both id forms name the account.
    for (const std::string& owner : { ownerPath("bob"), std::string("/account/owner/fea0:0000~8.0.0.0.2") })
    {
        const HttpReply summary = get(owner + "/store/0/tarnil/%2A.%2A");
        ASSERT_EQ(summary.status, 200) << owner;
        EXPECT_EQ(summary.body.substr(0, 6), "*.*,2,");
    }
    const HttpReply exists = get(ownerPath("bob") + "/store/0/tarnil/" + first.name(1));
    ASSERT_EQ(exists.status, 200);
    // The existence answer for one name is that name's listing line plus a newline.
    EXPECT_EQ(exists.body, firstLine + "\n");

    // The size is what the document route would answer now.
    ASSERT_EQ(accept("bob", first.name(1)).status, 200);
    const HttpReply available = get(ownerPath("bob") + "/store/1/tarnil/" + first.name(1));
    const HttpReply copy = fetchCopy("bob", 1, first.name(1));
    ASSERT_EQ(copy.status, 200);
    // The size field runs from index 23, after the 22-character name and its comma, up to the next
    // comma. It must equal the byte length of the full copy fetched.
    const std::string size = available.body.substr(23, available.body.find(',', 23) - 23);
    EXPECT_EQ(size, std::to_string(copy.body.size()));
    kvutils::GeoDateTime entered;
    // The last field is the entry time in ISO form, and it must parse to a non-null time.
    entered.parseIso(available.body.substr(available.body.rfind(',') + 1));
    EXPECT_FALSE(entered.isNull()) << available.body;
}

TEST_F(RoutesTest, AFullCopyKeepsTheSealedPartsByteForByteAndAddsNoticeAndJournal)
{
    const SealedDocument sealed = seal("alice", { bobContractor }, true);
    const Registration registration = transmit("alice", sealed);
    const HttpReply copy = fetchCopy("alice", 1, registration.name(0));
    ASSERT_EQ(copy.status, 200);

    kvdoc::Tarnil received;
    received.setValueBytes(copy.body);
    kvdoc::Tarnil original;
    original.setValueBytes(sealed.body);
    // Each sealed part as sent must come back byte-identical in the full copy.
    for (const char* part :
         { "Doc%Content", "Doc%SignaturesIndex", "Doc%Signature", "Snd%ServiceOrder", "Snd%SenderSeal" })
        EXPECT_EQ(kvportal::itemBytes(received.findChild(part)), kvportal::itemBytes(original.findChild(part))) << part;
    EXPECT_TRUE(received.contains("Doc%RegisteredDeliveryNotice"));
    EXPECT_TRUE(received.contains("Doc%Journal"));
    EXPECT_FALSE(received.contains("Rcp%Token"));
    EXPECT_EQ(kvportal::itemBytes(received.findChild("Doc%RegisteredDeliveryNotice")), registration.notice);

    // The trailer is the notice first, so that the program takes it as one.
    const HttpReply trailer =
        put(ownerPath("alice") + "/store/1/tarnil/" + registration.name(0) + "/trailer", placeholderBody);
    ASSERT_EQ(trailer.status, 200);
    // 29 is the length of "{Doc%RegisteredDeliveryNotice": 1 + 4 + 24.
    EXPECT_EQ(trailer.body.substr(0, 29), "{Doc%RegisteredDeliveryNotice");
    // Then the journal and every signature the document carries, the sealed ones included.
    EXPECT_EQ(trailer.body,
              registration.notice + registration.journal + kvportal::itemBytes(original.findChild("Doc%Signature")));
}

TEST_F(RoutesTest, TheDirectoryListsEveryPersonWithBannersAndCertificates)
{
    // Both community names must serve the same directory.
    const HttpReply directory = get("/community/*/directory");
    ASSERT_EQ(directory.status, 200);
    EXPECT_EQ(get("/community/kavro/directory").body, directory.body);
    // The header counts four persons: alice, bob, carol and acme.
    EXPECT_EQ(lineOf(directory.body, 0), "# Kavro directory (emulator), 4 persons");
    const std::vector<std::string> alice { "1.TYPE=2",
                                           "1.CIVILITY=Mrs",
                                           "1.FIRST_NAME=Alice",
                                           "1.SURNAME=Durand",
                                           "1.BANNER=FEA0:0000:0000:00FA:0200:0000:0100:0000",
                                           "1.ADDRESS1=FEA0:0000:0000:00FA:0200:0000:0100:0000",
                                           "1.FUNCTION=Sales manager",
                                           "1.FOR=Durand Conseil" };
    // Alice's fields follow the header, each prefixed with her number "1.".
    for (std::size_t index = 0; index < alice.size(); ++index)
        EXPECT_EQ(lineOf(directory.body, index + 1), alice[index]);
    // acme is entry 4, of type 1, and carries no certificate line.
    EXPECT_NE(directory.body.find("\n4.TYPE=1\n4.SURNAME=ACME Logistics\n4.SUFFIX=SA\n4.BANNER="), std::string::npos);
    EXPECT_EQ(directory.body.find("4.PUB_KEY_CERT"), std::string::npos);

    // Each certificate is the holder's card-form certificate with the account's key.
    const std::string prefix = "2.PUB_KEY_CERT=";
    // Entry 2 is Bob, and his certificate is the base64 text up to the end of its line.
    const std::size_t start = directory.body.find(prefix) + prefix.size();
    const std::string certificate =
        kvutils::base64Decode(directory.body.substr(start, directory.body.find('\n', start) - start));
    EXPECT_TRUE(kvportal::SealedDocumentCheck::certificateCarriesKey(certificate, person("bob").publicKeyPem));
    EXPECT_EQ(kvportal::SealedDocumentCheck::certificateCommonName(certificate), person("bob").bannerText());
}

TEST_F(RoutesTest, ACertificateRequestGetsACertificateSignedByTheGroup)
{
    // Makes a fresh 1024-bit RSA key and a certificate request for CN "Dan Roe", signed with that
    // key over SHA-256, then takes the request in DER form.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* generated = nullptr;
    ASSERT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 1024), 1);
    ASSERT_EQ(EVP_PKEY_generate(context.get(), &generated), 1);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(generated, EVP_PKEY_free);
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(X509_REQ_new(), X509_REQ_free);
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dan Roe"), -1, -1, 0);
    X509_REQ_set_pubkey(request.get(), key.get());
    ASSERT_GT(X509_REQ_sign(request.get(), key.get(), EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int length = i2d_X509_REQ(request.get(), &der);
    const std::string requestDer(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    // i2d_X509_REQ allocated der, so it is freed once its bytes are copied.
    OPENSSL_free(der);

    // The subject name goes URL-encoded in the path.
    const HttpReply reply = put("/CA/CSR/Dan%20Roe/1", requestDer);
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(reply.body.data(), static_cast<int>(reply.body.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                            X509_free);
    ASSERT_TRUE(certificate);
    // The issued certificate must carry the request's key and verify against the key in the
    // world's group certificate.
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), key.get()), 1);
    const std::string& groupDer = smallWorld().groups.front().certificateDer;
    const auto* cursor = reinterpret_cast<const unsigned char*>(groupDer.data());
    std::unique_ptr<X509, decltype(&X509_free)> group(d2i_X509(nullptr, &cursor, static_cast<long>(groupDer.size())),
                                                      X509_free);
    EXPECT_EQ(X509_verify(certificate.get(), X509_get0_pubkey(group.get())), 1);

    // A body that is not a certificate request gets 400.
    EXPECT_EQ(put("/CA/CSR/x/1", "not a request").status, 400);
}

TEST_F(RoutesTest, TheVerificationPageNamesTheSignerOfAKnownDocument)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    // Verification ids are "EMU1." plus Bob's copy name, so "EMU2." with the same name must be
    // unknown.
    const std::string documentId = "EMU1." + registration.name(1);
    const HttpReply page = get("/D/" + documentId + "/S/" + person("alice").bannerText() + "/V");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("Service contract"), std::string::npos);
    EXPECT_NE(page.body.find("Mrs Alice Durand"), std::string::npos);
    EXPECT_NE(page.body.find("2-Registered"), std::string::npos);
    const HttpReply invited = get("/D/" + documentId + "/S/" + person("bob").bannerText() + "/V");
    ASSERT_EQ(invited.status, 200);
    // Bob is invited but has not signed, and Carol is no party to the document, so her page is
    // 404.
    EXPECT_NE(invited.body.find("no, invited to sign"), std::string::npos);
    EXPECT_EQ(get("/D/" + documentId + "/S/" + person("carol").bannerText() + "/V").status, 404);
    EXPECT_EQ(get("/D/EMU2." + registration.name(1) + "/S/" + person("alice").bannerText() + "/V").status, 404);
}

} // namespace
