#pragma once

#include "model/document/Tarnil.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/AuthenticationService.h"
#include "security/card/CardManager.h"
#include "services/signer/SignerSupportService.h"
#include "services/values/DirectoryEntry.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kvcomm
{
class CommsManager;
}

namespace signertest
{
/** The document model (schema, item reader and writer), installed once per process. */
void installDocumentModel();

/** The authentication group every test card carries under data-store key 0 (made once). */
const kvcardkit::GroupIdentity& testGroup();

/** Alice Martin, a civil holder (CP 0), and Bob Durand, a functional one (CP 0x010203): made once. */
const kvcardkit::MadeCard& aliceCard();
const kvcardkit::MadeCard& bobCard();
/** Another Alice Martin (user id 8.0.0.0.3): her own banner and keys, Alice's name. */
const kvcardkit::MadeCard& aliceNamesakeCard();

/**
    The real card path for the signer service: one proper emulated reader,
    the card manager over the kit, the authentication service over it and
    the signer service over both. insert() puts a holder's card in and reads
    it as the card gate does; verifyHolder() has the reader capture the
    finger and the card match it (the fingerprint VERIFY through the kit),
    after which the card signs and deciphers.
*/
class SignerCardBench
{
public:
    explicit SignerCardBench(std::shared_ptr<kvcomm::CommsManager> commsManager = nullptr);
    ~SignerCardBench();

    SignerCardBench(const SignerCardBench&) = delete;
    SignerCardBench& operator=(const SignerCardBench&) = delete;

    /** Replaces the card in the reader, restarts the kit, probes and reads the holder's records. */
    void insert(const kvcardkit::CardImage& image);

    /** Takes the card out of the reader. */
    void removeCard();

    /** The card gate's fingerprint step: connect, capture, VERIFY on the card; the holder is then verified. */
    void verifyHolder();

    /** The holder's user certificate as the card gives it. */
    std::string userCertificate();

    kvservice::SignerSupportService& service() { return *signer; }
    kvservice::AuthenticationService& authentication() { return *authenticationService; }
    kvcard::CardManager& cardManager() { return *manager; }

private:
    std::uint64_t reader = 0;
    std::shared_ptr<kvcard::CardManager> manager;
    std::shared_ptr<kvservice::AuthenticationService> authenticationService;
    std::shared_ptr<kvservice::SignerSupportService> signer;
};

/** The directory entry of a card's holder, as the portal directory gives it: natural person, banner, certificate. */
std::shared_ptr<kvinterfaces::DirectoryEntry>
directoryEntryOf(const kvcardkit::MadeCard& card, const std::u16string& firstName, const std::u16string& surname,
                 const std::string& certificateDer, const std::u16string& role = std::u16string());

std::unique_ptr<kvdoc::Tarnil> parseDocument(const std::string& bytes);
/** The document link of a document: the digest of its stored "Doc%Content". */
std::string documentLinkOf(const std::string& document);
std::string serializeDocument(const kvdoc::Tarnil& document);
/** The children in child order without the schema's checks: for documents broken on purpose. */
std::string looseBytes(const kvdoc::CompositeItem& document);

/** Every child of parent with the tag, as composites, in child order. */
std::vector<kvdoc::CompositeItem*> childrenTagged(const kvdoc::CompositeItem& parent, const std::string& tag);

/** One record of the local journal. */
struct JournalRecord
{
    std::u16string context;
    std::u16string action;
};

/** The local journal's records, in record order. */
std::vector<JournalRecord> journalRecords(const kvdoc::CompositeItem& document);

/** The "Action" texts of the local journal's records, in record order. */
std::vector<std::u16string> journalActions(const kvdoc::CompositeItem& document);

/** PKCS#1 v1.5 type-2 decryption with a PEM private key (what the authentication group does). */
std::string decryptWithPrivateKey(const std::string& privateKeyPem, const std::string& cipherBytes);

/** What a signer's card signed, recovered with the certificate's public key. */
std::string recoverSigned(const std::string& certificateDer, const std::string& signedBytes);

/**
    A token whose "Key" is plainKey encrypted for the holder of publicKeyPem,
    as a reader's token is made; for keys that the document model would
    never make (another length, another document).
*/
std::unique_ptr<kvdoc::CompositeItem> tokenWithKey(const std::string& tag, const std::u16string& owner,
                                                   const std::string& publicKeyPem, const std::string& plainKey);

/** Adds an addressee (known by its banner text) to the document's service order; a cell for 5 to 7. */
void addAddressee(kvdoc::Tarnil& document, const std::string& bannerText, const std::u16string& surname,
                  int involvement, int cellSequence = 0);

/** The cipher bytes of an encrypted child. */
std::string cipherBytesOf(const kvdoc::CompositeItem& parent, const std::string& childTag);

/**
    Success when operation throws a kvdoc::keException of the class (such as
    "keSecurityBreach") with the code, whose message contains fragment.
*/
::testing::AssertionResult failsWith(const std::function<void()>& operation, const std::string& className, int code,
                                     const std::string& fragment = std::string());
} // namespace signertest
