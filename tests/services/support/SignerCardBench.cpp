/*
 * Test helpers for the signer service, built on emulated cards and the real document model. Holder
 * cards are made once each through function-local statics and tied to the test group.
 * SignerCardBench wires a card manager, an authentication service over it and a signer service
 * over both, and tears them down in reverse. Free functions build, parse, hash and inspect
 * documents, read the local journal, undo RSA operations with OpenSSL, and check that an operation
 * throws a given keException.
 */
#include "SignerCardBench.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/SigningCell.h"
#include "model/document/Token.h"
#include "model/items/DocumentSchema.h"
#include "model/items/EncryptedItem.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/NaturalPerson.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/comms/CommsManager.h"
#include "services/parser/DefaultItemFormat.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <stdexcept>

namespace signertest
{
namespace
{
// Every holder gets the same creation date, and its card image is made for the shared test group,
// so all test cards carry the same group identity.
kvcardkit::MadeCard makeHolderCard(const char* civility, const char* firstName, const char* surname, const char* userId,
                                   std::uint32_t cp)
{
    kvcardkit::HolderDetails holder;
    holder.civility = civility;
    holder.firstName = firstName;
    holder.surname = surname;
    holder.userId = userId;
    holder.cp = cp;
    holder.created = "20240115";
    return kvcardkit::CardImageMaker::make(holder, testGroup());
}

// These deleters let unique_ptr free the OpenSSL objects in decryptWithPrivateKey on every exit,
// including each throw.
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct KeyContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
} // namespace

// Delegates to the service's default item format installer.
void installDocumentModel()
{
    kvservice::installDefaultItemFormat();
}

const kvcardkit::GroupIdentity& testGroup()
{
    return testsupport::testGroup();
}

const kvcardkit::MadeCard& aliceCard()
{
    // A function-local static, so the card is made on the first call and the same card is returned
    // afterwards; C++11 makes that first initialisation thread-safe.
    static const kvcardkit::MadeCard card = makeHolderCard("Mme", "Alice", "Martin", "8.0.0.0.1", 0);
    return card;
}

const kvcardkit::MadeCard& aliceNamesakeCard()
{
    // Same civility and names as aliceCard but user id 8.0.0.0.3, so only the user id tells the
    // two holders apart.
    static const kvcardkit::MadeCard card = makeHolderCard("Mme", "Alice", "Martin", "8.0.0.0.3", 0);
    return card;
}

const kvcardkit::MadeCard& bobCard()
{
    // Bob's CP is nonzero (0x010203), unlike the civil holders' 0.
    static const kvcardkit::MadeCard card = makeHolderCard("M.", "Bob", "Durand", "8.0.0.0.2", 0x010203);
    return card;
}

// Construction order follows the dependencies: the authentication service takes the manager, and
// the signer takes the authentication service and the comms manager, which may be null.
SignerCardBench::SignerCardBench(std::shared_ptr<kvcomm::CommsManager> commsManager)
{
    installDocumentModel();
    manager = std::make_shared<kvcard::CardManager>();
    authenticationService = std::make_shared<kvservice::AuthenticationService>(manager);
    signer = std::make_shared<kvservice::SignerSupportService>(authenticationService, std::move(commsManager));
}

SignerCardBench::~SignerCardBench()
{
    // The bench's references are dropped in reverse order of creation, signer first, so no service
    // is released while one built on it is still held here.
    signer.reset();
    authenticationService.reset();
    manager.reset();
}

void SignerCardBench::insert(const kvcardkit::CardImage& image)
{
    // The image must be in the reader before readCard, so the manager reads the new holder's
    // records rather than the previous card's.
    cardReader.insert(image);
    testsupport::readCard(*manager);
}

void SignerCardBench::removeCard()
{
    cardReader.removeCard();
}

void SignerCardBench::verifyHolder()
{
    testsupport::verifyHolder(*manager);
}

std::string SignerCardBench::userCertificate()
{
    return authenticationService->getUserCertificate();
}

std::shared_ptr<kvinterfaces::DirectoryEntry>
directoryEntryOf(const kvcardkit::MadeCard& card, const std::u16string& firstName, const std::u16string& surname,
                 const std::string& certificateDer, const std::u16string& role)
{
    auto entry = std::make_shared<kvinterfaces::DirectoryEntry>();
    entry->setPersonType(kvinterfaces::DirectoryEntry::naturalPersonType);
    entry->setFirstName(firstName);
    entry->setSurname(surname);
    // The card's UTF-8 banner text serves both as banner and as address, converted to UTF-16 for
    // each.
    entry->setBanner(kvutils::fromUtf8(card.bannerText));
    entry->setAddress(kvutils::fromUtf8(card.bannerText));
    entry->setCertificate(certificateDer);
    entry->setRole(role);
    return entry;
}

std::unique_ptr<kvdoc::Tarnil> parseDocument(const std::string& bytes)
{
    auto document = std::make_unique<kvdoc::Tarnil>();
    document->setValueBytes(bytes);
    return document;
}

// Only the stored "Doc%Content" child is fed to the RIPEMD-160 digest between hashInit and
// hashFinal, so changes elsewhere in the document leave the link unchanged.
std::string documentLinkOf(const std::string& document)
{
    auto tree = parseDocument(document);
    kvdoc::RIPEMD160_HashAlgorithm digest;
    digest.hashInit();
    tree->hashChild(digest, "Doc%Content");
    std::string link;
    digest.hashFinal(link);
    return link;
}

std::string serializeDocument(const kvdoc::Tarnil& document)
{
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string looseBytes(const kvdoc::CompositeItem& document)
{
    return document.getValueBytes(nullptr);
}

std::vector<kvdoc::CompositeItem*> childrenTagged(const kvdoc::CompositeItem& parent, const std::string& tag)
{
    std::vector<kvdoc::CompositeItem*> found;
    // equal_range over the children yields every child with the tag, in child order; children that
    // are not composites are skipped.
    const auto range = parent.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
    {
        if (auto* composite = dynamic_cast<kvdoc::CompositeItem*>(child->second.get()))
            found.push_back(composite);
    }
    return found;
}

std::vector<JournalRecord> journalRecords(const kvdoc::CompositeItem& document)
{
    std::vector<JournalRecord> records;
    // A document with no "Local%Journal", or a journal with no "Log", gives an empty list rather
    // than a failure.
    if (!document.contains("Local%Journal"))
        return records;
    const auto& journal = document.getChildAs<kvdoc::CompositeItem>("Local%Journal");
    if (!journal.contains("Log"))
        return records;
    for (const auto& child : journal.getChildAs<kvdoc::CompositeItem>("Log").getChildren())
    {
        // Each composite child of "Log" becomes one record; other children are skipped.
        if (const auto* record = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get()))
            records.push_back({ record->getText("Context"), record->getText("Action") });
    }
    return records;
}

std::vector<std::u16string> journalActions(const kvdoc::CompositeItem& document)
{
    std::vector<std::u16string> actions;
    for (const JournalRecord& record : journalRecords(document))
        actions.push_back(record.action);
    return actions;
}

std::string decryptWithPrivateKey(const std::string& privateKeyPem, const std::string& cipherBytes)
{
    // The BIO reads straight from the PEM string's memory, so the string must outlive it.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw std::runtime_error("unreadable private key");
    std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new(key.get(), nullptr));
    // PKCS#1 v1.5 padding is set explicitly; any failure in creating, initialising or configuring
    // the context throws.
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        throw std::runtime_error("private-key decryption not available");
    std::size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(cipherBytes.data());
    // First call with a null output buffer: OpenSSL reports the largest possible plaintext length,
    // 128 bytes for an RSA-1024 key.
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, input, cipherBytes.size()) != 1)
        throw std::runtime_error("private-key decryption failed");
    std::string plain(length, '\0');
    // The second call decrypts and sets length to the real size, for example 16 for an AES-128
    // key, and resize trims the buffer to that size.
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(&plain[0]), &length, input,
                         cipherBytes.size()) != 1)
        throw std::runtime_error("private-key decryption failed");
    plain.resize(length);
    return plain;
}

std::string recoverSigned(const std::string& certificateDer, const std::string& signedBytes)
{
    kvdoc::RSAPub_Encryption cipher(certificateDer);
    std::string plain;
    // Init, update and final must each return 1; the first that doesn't stops the chain, and the
    // cipher's last error goes into the message.
    if (cipher.decryptInit() != 1 ||
        cipher.decryptUpdate(signedBytes.data(), signedBytes.data() + signedBytes.size()) != 1 ||
        cipher.decryptFinal(plain) != 1)
        throw std::runtime_error("signature not recoverable: " + cipher.getLastError());
    return plain;
}

std::unique_ptr<kvdoc::CompositeItem> tokenWithKey(const std::string& tag, const std::u16string& owner,
                                                   const std::string& publicKeyPem, const std::string& plainKey)
{
    // The key bytes are encrypted under the given public key for the owner, marked binary, and
    // wrapped in a token with the text "forged".
    kvdoc::RSAPub_Encryption cipher(owner, publicKeyPem);
    auto key = std::make_unique<kvdoc::EncryptedItem>();
    key->setTag("Key");
    key->originalValueType = kvdoc::ValueType_Binary;
    kvdoc::encryptItemBytes(cipher, "Key", plainKey, key->value);
    return std::make_unique<kvdoc::Token>(tag, u"", u"forged", owner, std::move(key), 0);
}

void addAddressee(kvdoc::Tarnil& document, const std::string& bannerText, const std::u16string& surname,
                  int involvement, int cellSequence)
{
    std::unique_ptr<kvdoc::CompositeItem> cell;
    // Only a positive cellSequence gives the addressee a "Contractor" signing cell over
    // /Doc%Content/MainPart with the default weight and threshold; the default 0 gives none.
    if (cellSequence > 0)
        cell = std::make_unique<kvdoc::SigningCell>(cellSequence, u"Contractor", "/Doc%Content/MainPart", "",
                                                    kvdoc::SigningCell::defaultWeight,
                                                    kvdoc::SigningCell::defaultThreshold);
    std::unique_ptr<kvdoc::CompositeItem> addressee = std::make_unique<kvdoc::Addressee>(
        std::make_unique<kvdoc::CommunicationAddress>(kvutils::fromUtf8(bannerText)),
        std::make_unique<kvdoc::NaturalPerson>(u"", surname, u"", u"", u""), involvement, std::move(cell), u"", u"");
    // Inside a void helper, ASSERT_TRUE records the failure and leaves only this function, so the
    // calling test continues unless it checks for fatal failures.
    ASSERT_TRUE(document.addAddressee(addressee, u"test"));
}

std::string cipherBytesOf(const kvdoc::CompositeItem& parent, const std::string& childTag)
{
    // A dynamic_cast to a reference throws std::bad_cast when the child is not an EncryptedItem.
    const auto& encrypted = dynamic_cast<const kvdoc::EncryptedItem&>(parent.findChild(childTag));
    return encrypted.value;
}

::testing::AssertionResult failsWith(const std::function<void()>& operation, const std::string& className, int code,
                                     const std::string& fragment)
{
    try
    {
        operation();
    }
    catch (const kvdoc::keException& failure)
    {
        char prefix[64];
        // For example, class "keSecurityBreach" and code 7 give the prefix
        // "kvdoc::keSecurityBreach[007]: ", and rfind at position 0 tests whether the message
        // starts with it.
        std::snprintf(prefix, sizeof prefix, "kvdoc::%s[%03d]: ", className.c_str(), code);
        const std::string message = failure.what();
        if (message.rfind(prefix, 0) != 0)
            return ::testing::AssertionFailure() << "expected " << prefix << "..., got " << message;
        // With an empty fragment, find returns 0, so only the prefix is checked.
        if (message.find(fragment) == std::string::npos)
            return ::testing::AssertionFailure() << "message lacks '" << fragment << "': " << message;
        return ::testing::AssertionSuccess();
    }
    catch (const std::exception& other)
    {
        // Any other std::exception fails with its message; keException is caught first, so its own
        // class and code are checked before this handler can apply.
        return ::testing::AssertionFailure() << "expected kvdoc::" << className << ", got " << other.what();
    }
    // Reached only when the operation returns normally.
    return ::testing::AssertionFailure() << "expected kvdoc::" << className << "[" << code << "], nothing thrown";
}
} // namespace signertest
