/*
 * Checks a sealed document that a sender uploads and the signatures added to it, throwing
 * PortalError with an HTTP status at the first fault. checkStructure looks only at the tree's
 * shape and its order fields, and returns a digest of the seal. inspect then checks the seal's
 * holder and opens the consent key with one of the authentication groups' private keys. It then
 * decrypts the consent and its token key, and digests the decrypted content. When verification is
 * on, each signed value is recovered with its certificate and compared part by part with digests
 * taken from the tree. deriveTokenKey repeats the key chain from a stored sealed text, so
 * verifyContractorSignature can check a signature added later.
 */
#include "tools/portal/SealedDocumentCheck.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "model/items/DocumentSchema.h"
#include "model/items/EncryptedItem.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/OpenSslHandles.h"
#include "security/crypto/PublicKeyPem.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "tools/portal/PortalError.h"
#include "tools/portal/RsaPrivateKeyCipher.h"

#include <openssl/x509.h>

#include <initializer_list>

namespace kvportal
{
namespace
{
// RIPEMD-160 digests are 20 bytes. A recovered value is five of them, 100 bytes, and a token or
// consent key is a 20-byte document link followed by a 32-byte credential, 52 bytes.
constexpr std::size_t checkedDigestLength = kvdoc::RIPEMD160_HashAlgorithm::digestLength;
constexpr std::size_t valueLength = 100;
constexpr std::size_t tokenKeyLength = 52;
// Stands for an absent consent and for the last part of every value.
const std::string zeroDigest(checkedDigestLength, '\0');

// Feeds the named children into one digest in the order given, so a different order gives a
// different digest.
std::string checkedDigestOfChildren(kvdoc::CompositeItem& parent, std::initializer_list<const char*> tags)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    if (digest.hashInit() != 1)
        throw PortalError(500, "the digest cannot be opened: " + digest.getLastError());
    for (const char* tag : tags)
        parent.hashChild(digest, tag);
    std::string result;
    if (digest.hashFinal(result) != 1)
        throw PortalError(500, "the digest cannot be finished: " + digest.getLastError());
    return result;
}

// Null both when the tag is absent and when the child is not a composite.
kvdoc::CompositeItem* compositeOrNull(const kvdoc::CompositeItem& parent, const char* tag)
{
    if (!parent.contains(tag))
        return nullptr;
    return dynamic_cast<kvdoc::CompositeItem*>(&parent.findChild(tag));
}

const kvdoc::EncryptedItem* encryptedChild(const kvdoc::CompositeItem& parent, const char* tag)
{
    if (!parent.contains(tag))
        return nullptr;
    const kvdoc::Item& child = parent.findChild(tag);
    // The marker is checked before the cast, so an unencrypted child with this tag gives null.
    if (child.marker != kvdoc::ItemMarker_Encrypted)
        return nullptr;
    return dynamic_cast<const kvdoc::EncryptedItem*>(&child);
}

/** Decrypts an item's value into plain; false when the cipher refuses. */
bool decryptInto(const kvdoc::EncryptedItem& item, kvinterfaces::EncryptionAlgorithm& cipher, kvdoc::SecretBytes& plain)
{
    try
    {
        // Only keException counts as a refusal; any other exception propagates to the caller.
        plain.bytes() = item.decryptValue(cipher);
        return true;
    }
    catch (const kvdoc::keException&)
    {
        return false;
    }
}

std::string part(const std::string& value, std::size_t index)
{
    // Index 0 to 4 picks one 20-byte part of a value; index 3 is bytes 60 to 79.
    return value.substr(index * checkedDigestLength, checkedDigestLength);
}

std::string normalizedName(const std::string& text)
{
    // Both sides of a name comparison go through this UTF-8 round trip and normalizeUserId, so
    // they follow the same normalization.
    return kvutils::toUtf8(kvutils::normalizeUserId(kvutils::fromUtf8(text)));
}

std::string bannerTextOf(const std::string& bannerBytes)
{
    kvutils::Banner banner;
    banner.assign(bannerBytes);
    return kvutils::formatBanner(banner);
}

std::string cellText(kvdoc::CompositeItem& signature)
{
    kvdoc::CompositeItem* cell = compositeOrNull(signature, "SigningCell");
    // Used only in messages, with "?" when the signature has no SigningCell.
    return cell == nullptr ? std::string("?") : std::to_string(cell->getInteger("Sequence"));
}

/** The document link and the credential that follows it: what a token key or consent key holds. */
bool opensContent(const std::string& key, const std::string& documentLink)
{
    // True only for a 52-byte key whose first 20 bytes equal this document's link, so a key made
    // for another document is refused.
    return key.size() == tokenKeyLength && key.compare(0, checkedDigestLength, documentLink) == 0;
}
} // namespace

SealedDocumentCheck::SealedDocumentCheck(const std::vector<GroupKey>& groupKeys, bool verifySignatures)
    : groups(groupKeys), verify(verifySignatures)
{
}

std::string SealedDocumentCheck::digestOf(const std::string& bytes)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    std::string result;
    if (digest.hashInit() != 1 || digest.hashUpdate(bytes.data(), bytes.data() + bytes.size()) != 1 ||
        digest.hashFinal(result) != 1)
        throw PortalError(500, "the digest failed: " + digest.getLastError());
    return result;
}

bool SealedDocumentCheck::certificateCarriesKey(const std::string& certificateDer, const std::string& publicKeyPem)
{
    // A certificate or PEM that cannot be parsed gives false rather than an error.
    const auto* cursor = reinterpret_cast<const unsigned char*>(certificateDer.data());
    const kvdoc::openssl::CertificatePtr certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size())));
    const kvdoc::openssl::KeyPtr expected = kvdoc::readPublicKeyPem(publicKeyPem);
    if (!certificate || !expected)
        return false;
    const EVP_PKEY* carried = X509_get0_pubkey(certificate.get());
    return carried != nullptr && EVP_PKEY_eq(carried, expected.get()) == 1;
}

std::string SealedDocumentCheck::certificateCommonName(const std::string& certificateDer)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(certificateDer.data());
    const kvdoc::openssl::CertificatePtr certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size())));
    if (!certificate)
        return std::string();
    // The subject's common name is read into a fixed 256-byte buffer; an unparsable certificate or
    // a missing name gives an empty string.
    char name[256] = {};
    const int length =
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, name, sizeof name);
    return length > 0 ? std::string(name, static_cast<std::size_t>(length)) : std::string();
}

void SealedDocumentCheck::checkHolder(kvdoc::CompositeItem& signer, const Account& account, const char* what) const
{
    const std::string prefix = what;
    kvdoc::CompositeItem* signatory = compositeOrNull(signer, "Signatory");
    // The checks run from identity to key to name: a banner mismatch is 403, a missing certificate
    // 400, a key mismatch 403 and a name mismatch 403.
    if (signatory == nullptr || signatory->getBinary("Banner") != account.bannerBytes)
        throw PortalError(403, prefix + ": the signatory is not the holder of account " + account.dottedId);
    const std::string certificate = signer.getBinary("Certificate");
    if (certificate.empty())
        throw PortalError(400, prefix + ": no certificate");
    if (!certificateCarriesKey(certificate, account.publicKeyPem))
        throw PortalError(403, prefix + ": the certificate does not carry the key of account " + account.dottedId);
    if (normalizedName(certificateCommonName(certificate)) != account.normalizedId)
        throw PortalError(403, prefix + ": the certificate does not name account " + account.dottedId);
}

std::string SealedDocumentCheck::recoverValue(kvdoc::CompositeItem& signer, const char* what) const
{
    const std::string prefix = what;
    const kvdoc::EncryptedItem* value = encryptedChild(signer, "Value");
    if (value == nullptr)
        throw PortalError(400, prefix + ": the value is missing or not signed");
    // Decrypting with the certificate's public key undoes the signer's private-key operation, and
    // the result must then be exactly 100 bytes.
    kvdoc::RSAPub_Encryption cipher(signer.getBinary("Certificate"));
    kvdoc::SecretBytes recovered;
    if (!decryptInto(*value, cipher, recovered))
        throw PortalError(400, prefix + ": the value cannot be recovered with its certificate");
    if (recovered.bytes().size() != valueLength)
        throw PortalError(400, prefix + ": the value does not recover to 100 bytes");
    return recovered.bytes();
}

std::size_t SealedDocumentCheck::openConsentKey(kvdoc::CompositeItem& seal, const std::string& documentLink,
                                                kvdoc::SecretBytes& credential) const
{
    const kvdoc::EncryptedItem* consentKey = encryptedChild(seal, "ConsentKey");
    if (consentKey == nullptr)
        throw PortalError(400, "the seal has no encrypted ConsentKey");
    // Each group's private key is tried in order, and the first one whose plaintext opens this
    // document wins. Its index is returned so the token key is later opened with the same group.
    for (std::size_t index = 0; index < groups.size(); ++index)
    {
        RsaPrivateKeyCipher groupCipher(u"", groups[index].privateKeyPem);
        kvdoc::SecretBytes plain;
        if (decryptInto(*consentKey, groupCipher, plain) && opensContent(plain.bytes(), documentLink))
        {
            // The credential is the 32 bytes that follow the document link.
            credential.bytes().assign(plain.bytes(), checkedDigestLength, std::string::npos);
            return index;
        }
    }
    throw PortalError(400, "unknown authentication group");
}

void SealedDocumentCheck::openConsent(kvdoc::CompositeItem& seal, const std::string& credential,
                                      kvdoc::SecretBytes& plain) const
{
    const kvdoc::EncryptedItem* consent = encryptedChild(seal, "Consent");
    if (consent == nullptr)
        throw PortalError(400, "the seal has no encrypted Consent");
    kvdoc::AES_Encryption cipher;
    // The consent is AES-decrypted with that credential, and a credential the cipher refuses fails
    // the same way as a bad decryption.
    if (cipher.setCredential(credential) != 1 || !decryptInto(*consent, cipher, plain))
        throw PortalError(400, "the seal's consent record cannot be decrypted with its consent key");
}

void SealedDocumentCheck::tokenKeyFromConsent(const std::string& plainConsent, std::size_t group,
                                              const std::string& documentLink, kvdoc::SecretBytes& tokenKey) const
{
    kvdoc::CompositeItem consent("Consent");
    try
    {
        // A decrypted record that cannot be parsed becomes a 400.
        consent.setValueBytes(plainConsent);
    }
    catch (const std::exception&)
    {
        throw PortalError(400, "the seal's consent record cannot be read");
    }
    kvdoc::CompositeItem* token = compositeOrNull(consent, "Snd%Token");
    const kvdoc::EncryptedItem* key = token == nullptr ? nullptr : encryptedChild(*token, "Key");
    if (key == nullptr)
        throw PortalError(400, "the seal's consent record holds no Snd%Token key");
    RsaPrivateKeyCipher groupCipher(u"", groups[group].privateKeyPem);
    // The token key keeps all 52 bytes; callers take everything after the first 20 as the AES key.
    if (!decryptInto(*key, groupCipher, tokenKey) || !opensContent(tokenKey.bytes(), documentLink))
        throw PortalError(400, "the consent record's token key does not open this document");
}

void SealedDocumentCheck::checkSignatureValue(kvdoc::CompositeItem& signature, const std::string& documentLink,
                                              const std::string& contentDigest, const std::string& tokenKey,
                                              const char* what) const
{
    const std::string prefix = what;
    kvdoc::CompositeItem* signatory = compositeOrNull(signature, "Signatory");
    const std::string certificate = signature.getBinary("Certificate");
    // The certificate's common name must equal the signatory's banner text, both normalized.
    if (signatory == nullptr || certificate.empty() ||
        normalizedName(certificateCommonName(certificate)) !=
            normalizedName(bannerTextOf(signatory->getBinary("Banner"))))
        throw PortalError(400, prefix + ": the certificate does not name the signatory");
    const std::string value = recoverValue(signature, what);
    // Part 0 must equal this digest of the signature's own fields, taken in this order.
    const std::string ownDigest = checkedDigestOfChildren(
        signature, { "VersionTag", "DateSigned", "Signatory", "SignedBy", "ExOfficio", "SigningCell", "Protocol" });
    if (part(value, 0) != ownDigest)
        throw PortalError(400, prefix + " value: the signature digest differs");
    if (part(value, 1) != documentLink)
        throw PortalError(400, prefix + " value: the document link differs");
    if (part(value, 2) != contentDigest)
        throw PortalError(400, prefix + " value: the content digest differs");
    // A signature without Consent must carry the zero digest in part 3. With a Consent, that item
    // is decrypted with the token key's credential, and part 3 must equal the digest of the
    // result.
    std::string consentDigest = zeroDigest;
    if (signature.contains("Consent"))
    {
        const kvdoc::EncryptedItem* consent = encryptedChild(signature, "Consent");
        kvdoc::AES_Encryption cipher;
        kvdoc::SecretBytes plain;
        if (consent == nullptr || cipher.setCredential(tokenKey.substr(checkedDigestLength)) != 1 ||
            !decryptInto(*consent, cipher, plain))
            throw PortalError(400, prefix + ": the consent cannot be decrypted with the document's key");
        consentDigest = digestOf(plain.bytes());
    }
    if (part(value, 3) != consentDigest)
        throw PortalError(400, prefix + " value: the consent digest differs");
    if (part(value, 4) != zeroDigest)
        throw PortalError(400, prefix + " value: the last 20 bytes are not zero");
}

std::string SealedDocumentCheck::checkStructure(kvdoc::CompositeItem& document,
                                                const std::string& preSubmissionUid) const
{
    // Each of these three parts must be present and a composite.
    for (const char* required : { "Doc%Content", "Snd%ServiceOrder", "Snd%SenderSeal" })
    {
        if (compositeOrNull(document, required) == nullptr)
            throw PortalError(400, std::string("the sealed document has no ") + required);
    }
    for (const auto& child : document.getChildren())
    {
        const std::string& tag = child.first;
        // The journal, the delivery notice and any Local% item are refused in an upload.
        if (tag == "Doc%Journal" || tag == "Doc%RegisteredDeliveryNotice" || tag.compare(0, 6, "Local%") == 0)
            throw PortalError(400, "the sealed document must not hold " + tag);
    }
    // Cannot be null here, because the first loop throws when the order or the seal is missing or
    // not a composite.
    kvdoc::CompositeItem& order = *compositeOrNull(document, "Snd%ServiceOrder");
    for (const char* required : { "Subject", "Reference" })
    {
        if (!order.contains(required))
            throw PortalError(400, std::string("the service order has no ") + required);
    }
    // The order's PreSubmissionUID, taken as UTF-8, must equal the id in the path.
    const std::string sentId = kvutils::toUtf8(order.getText("PreSubmissionUID"));
    if (sentId != preSubmissionUid)
        throw PortalError(400, "the document's PreSubmissionUID " + sentId + " is not the path's " + preSubmissionUid);
    kvdoc::CompositeItem& seal = *compositeOrNull(document, "Snd%SenderSeal");
    if (compositeOrNull(seal, "Signatory") == nullptr)
        throw PortalError(400, "the seal has no Signatory");
    // Before any digest marks the tree: these are the bytes a resend carries again.
    return digestOf(kvdoc::serializeItem(seal, kvdoc::processDocumentSchema()));
}

SealFindings SealedDocumentCheck::inspect(kvdoc::CompositeItem& document, const Account& sender) const
{
    // Dereferenced without a check, so the document must already have passed checkStructure.
    kvdoc::CompositeItem& seal = *compositeOrNull(document, "Snd%SenderSeal");
    SealFindings findings;
    // The holder check runs whether or not signatures are verified.
    checkHolder(seal, sender, "seal");
    // The document link is the digest of Doc%Content alone, and every key and value below is tied
    // to it.
    findings.documentLink = checkedDigestOfChildren(document, { "Doc%Content" });

    std::string value;
    if (verify)
    {
        // Parts 0, 1, 2 and 4 are checked here; part 3 needs the decrypted consent and is checked
        // below.
        value = recoverValue(seal, "seal");
        if (part(value, 0) !=
            checkedDigestOfChildren(seal, { "VersionTag", "DateSealed", "Signatory", "SignedBy", "Protocol" }))
            throw PortalError(400, "seal value: the seal digest differs");
        if (part(value, 1) != findings.documentLink)
            throw PortalError(400, "seal value: the document link differs");
        if (part(value, 2) != checkedDigestOfChildren(document, { "Snd%ServiceOrder" }))
            throw PortalError(400, "seal value: the order digest differs");
        if (part(value, 4) != zeroDigest)
            throw PortalError(400, "seal value: the last 20 bytes are not zero");
    }

    kvdoc::SecretBytes credential;
    // Runs outside the try, so an unknown group fails even without verification.
    const std::size_t group = openConsentKey(seal, findings.documentLink, credential);
    kvdoc::SecretBytes tokenKey;
    try
    {
        kvdoc::SecretBytes plainConsent;
        openConsent(seal, credential.bytes(), plainConsent);
        // value is filled only when verifying, so part 3 is compared only then.
        if (verify && digestOf(plainConsent.bytes()) != part(value, 3))
            throw PortalError(400, "seal value: the consent digest differs");
        tokenKeyFromConsent(plainConsent.bytes(), group, findings.documentLink, tokenKey);
    }
    catch (const PortalError&)
    {
        // Without verification a broken consent record is let through; its copies get no token.
        if (verify)
            throw;
        tokenKey.bytes().clear();
    }

    // Without a token key the content digest stays empty, and without verification it also stays
    // empty when the content does not decrypt.
    if (!tokenKey.bytes().empty())
    {
        // Not null, since checkStructure requires Doc%Content to be a composite.
        kvdoc::CompositeItem* content = compositeOrNull(document, "Doc%Content");
        kvdoc::CompositeItem* mainPart = compositeOrNull(*content, "MainPart");
        const kvdoc::EncryptedItem* body = mainPart == nullptr ? nullptr : encryptedChild(*mainPart, "Body");
        kvdoc::AES_Encryption cipher;
        kvdoc::SecretBytes plainContent;
        if (body != nullptr && cipher.setCredential(tokenKey.bytes().substr(checkedDigestLength)) == 1 &&
            decryptInto(*body, cipher, plainContent))
            findings.contentDigest = digestOf(plainContent.bytes());
        else if (verify)
            throw PortalError(400, "the content cannot be decrypted with the document's key");
    }

    // Whatever the verify flag, every Doc%Signature child must be a composite with DateSigned and
    // Value. Only with verification is its value checked against the link, the content digest and
    // the token key.
    const auto signatures = document.getChildren().equal_range("Doc%Signature");
    for (auto child = signatures.first; child != signatures.second; ++child)
    {
        auto* signature = dynamic_cast<kvdoc::CompositeItem*>(child->second.get());
        const std::string what = signature == nullptr ? "signature" : "signature in cell " + cellText(*signature);
        if (signature == nullptr || !signature->contains("DateSigned") || !signature->contains("Value"))
            throw PortalError(400, what + " is not signed");
        if (verify)
            checkSignatureValue(*signature, findings.documentLink, findings.contentDigest, tokenKey.bytes(),
                                what.c_str());
    }
    return findings;
}

void SealedDocumentCheck::deriveTokenKey(const RegisteredDocument& document, kvdoc::SecretBytes& tokenKey) const
{
    try
    {
        // Rebuilds the key chain from the stored sealed text: seal, group key, consent and then
        // token key.
        kvdoc::Tarnil sealed;
        sealed.setValueBytes(document.sealedText);
        kvdoc::CompositeItem* seal = compositeOrNull(sealed, "Snd%SenderSeal");
        if (seal == nullptr)
            throw PortalError(500, "no seal");
        kvdoc::SecretBytes credential;
        const std::size_t group = openConsentKey(*seal, document.documentLink, credential);
        kvdoc::SecretBytes plainConsent;
        openConsent(*seal, credential.bytes(), plainConsent);
        tokenKeyFromConsent(plainConsent.bytes(), group, document.documentLink, tokenKey);
    }
    catch (const std::exception& error)
    {
        // Any failure clears partial key bytes and becomes a 500 that names the submission.
        tokenKey.bytes().clear();
        throw PortalError(500, "the token key of " + document.submissionUid + " cannot be derived: " + error.what());
    }
}

void SealedDocumentCheck::verifyContractorSignature(kvdoc::CompositeItem& signature, const RegisteredDocument& document,
                                                    const Account& signer) const
{
    // The key check always runs, but the value check runs only when verifying.
    if (!certificateCarriesKey(signature.getBinary("Certificate"), signer.publicKeyPem))
        throw PortalError(403, "the signature's certificate does not carry the key of account " + signer.dottedId);
    if (!verify)
        return;
    kvdoc::SecretBytes tokenKey;
    deriveTokenKey(document, tokenKey);
    checkSignatureValue(signature, document.documentLink, document.contentDigest, tokenKey.bytes(), "signature");
}
} // namespace kvportal
