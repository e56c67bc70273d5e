#pragma once

#include "model/document/SecretBytes.h"
#include "model/items/CompositeItem.h"
#include "tools/portal/PortalState.h"
#include "tools/portal/World.h"

#include <string>
#include <vector>

namespace kvportal
{
/** What a transmission's seal gives the registry. */
struct SealFindings
{
    /** RIPEMD-160 of "Doc%Content" as stored. */
    std::string documentLink;
    /** RIPEMD-160 of the plain content; empty when it could not be recovered with verification off. */
    std::string contentDigest;
};

/**
    The portal's checks of what a sender seals and a contractor signs, and
    the derivation of a document's token key from its sealed text with the
    authentication group's private key. Every refusal is a PortalError (400
    for a body that is malformed or does not verify, 403 for the wrong
    holder or key) whose reason names the check.

    Digests are taken on the tree given, which hashing marks: callers pass
    a parse of their own, never the tree they store or serve. Key material
    is wiped when each step is done.
*/
class SealedDocumentCheck
{
public:
    SealedDocumentCheck(const std::vector<GroupKey>& groups, bool verifySignatures);

    /**
        The structure of a sealed document (a fresh parse of the
        transmission body): the parts it must and must not hold, and the
        pre-submission id of the path. Returns the RIPEMD-160 of the seal's
        item bytes, by which a resent transmission is known.
    */
    std::string checkStructure(kvdoc::CompositeItem& document, const std::string& preSubmissionUid) const;

    /**
        Checks a sealed document whose structure passed against its sender:
        the seal's holder, the seal value, the consent key and record, the
        content, and every signature it carries. With verification off the
        value and consent checks are skipped.
    */
    SealFindings inspect(kvdoc::CompositeItem& document, const Account& sender) const;

    /** The 52-byte token key of a registered document, derived again from its sealed text (PortalError 500). */
    void deriveTokenKey(const RegisteredDocument& document, kvdoc::SecretBytes& tokenKey) const;

    /**
        Checks a contractor's signature (a fresh parse) against the
        registered document: the certificate carries the account's key
        (403) and the value recovers to the signature digest, the document
        link, the content digest and the consent digest (400).
    */
    void verifyContractorSignature(kvdoc::CompositeItem& signature, const RegisteredDocument& document,
                                   const Account& signer) const;

    /** The RIPEMD-160 digest of bytes. */
    static std::string digestOf(const std::string& bytes);

    /** True when the DER certificate's public key equals the PEM key; false when either cannot be read. */
    static bool certificateCarriesKey(const std::string& certificateDer, const std::string& publicKeyPem);

    /** The certificate's subject common name; empty when it cannot be read. */
    static std::string certificateCommonName(const std::string& certificateDer);

private:
    void checkHolder(kvdoc::CompositeItem& signer, const Account& account, const char* what) const;
    std::string recoverValue(kvdoc::CompositeItem& signer, const char* what) const;
    /** Finds the group key that opens the consent key; its index, and the consent credential. */
    std::size_t openConsentKey(kvdoc::CompositeItem& seal, const std::string& documentLink,
                               kvdoc::SecretBytes& credential) const;
    /** The plain consent record of a seal, decrypted with the consent credential. */
    void openConsent(kvdoc::CompositeItem& seal, const std::string& credential, kvdoc::SecretBytes& plain) const;
    /** K from the plain consent record with the group key found. */
    void tokenKeyFromConsent(const std::string& plainConsent, std::size_t group, const std::string& documentLink,
                             kvdoc::SecretBytes& tokenKey) const;
    void checkSignatureValue(kvdoc::CompositeItem& signature, const std::string& documentLink,
                             const std::string& contentDigest, const std::string& tokenKey, const char* what) const;

    std::vector<GroupKey> groups;
    bool verify;
};
} // namespace kvportal
