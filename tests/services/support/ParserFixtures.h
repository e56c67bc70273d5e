#pragma once

#include "model/base/GeoDateTime.h"
#include "model/document/Tarnil.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/OpenSslHandles.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/values/IdentifiedPerson.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    Documents for the parser's tests, built with the real document model
    and the real ciphers: a document made around a content (AES-128-CBC,
    RSA-1024 token keys, RIPEMD-160 document link), invitations, signatures
    as the signer leaves them, addressees, the sender's seal, and the parts
    that the portal adds when it registers a copy (delivery notice and
    registry journal).
*/
namespace parsertest
{
/** Installs the document schema and the item reader and writer, once per process. */
void installDocumentModel();

/** A card holder of the tests: banner, dotted user id, name and an RSA-1024 key pair. */
class TestPerson
{
public:
    TestPerson(const std::string& dottedUserId, const std::u16string& firstName, const std::u16string& surname);

    std::string banner() const { return bannerBytes; }
    std::u16string userId() const { return dottedUserId; }
    std::u16string bannerText() const { return bannerTextValue; }
    std::u16string firstName() const { return first; }
    std::u16string surname() const { return last; }

    kvinterfaces::IdentifiedPerson identified() const;
    /** The person item of this person ("NaturalPerson"). */
    std::unique_ptr<kvdoc::CompositeItem> personItem() const;
    /** A public-key cipher over this person's key, owned by the dotted user id. */
    std::unique_ptr<kvdoc::RSAPub_Encryption> cipher() const;

private:
    std::string bannerBytes;
    std::u16string dottedUserId;
    std::u16string bannerTextValue;
    std::u16string first;
    std::u16string last;
    std::shared_ptr<EVP_PKEY> key;
};

/** The sender (8.0.0.0.1), two signatories (8.0.0.0.2, 8.0.0.0.3) and an addressee (8.0.0.0.4). */
const TestPerson& alice();
const TestPerson& bob();
const TestPerson& carol();
const TestPerson& dave();
/** The authentication group key of the tests. */
const TestPerson& group();

/** A document under preparation, edited by alice, and the changes made to it before it is sent. */
class DocumentBuilder
{
public:
    /** An empty pre-submission id gets a random one. */
    explicit DocumentBuilder(const std::string& preSubmissionId = std::string(), const std::u16string& note = u"",
                             const std::string& content = "%PDF-1.4 a contract to sign");

    /** Reads a stored document text to go on changing it. */
    static DocumentBuilder fromText(const std::string& text);

    kvdoc::Tarnil& document() { return *tarnil; }

    /** Invites the person into the next free cell of the role; returns the cell number. */
    std::string invite(const TestPerson& person, const std::u16string& role, const std::u16string& tokenText = u"");
    /** A contractor's invitation as the portal makes it at registration (no token, no journal record). */
    void addContractorInvitation(const TestPerson& person, const std::u16string& role, const std::string& cell);
    /** The signature with the sequence as the signer leaves it: dated, signed by, certificate, stamp moved on. */
    void sign(int sequence, const TestPerson& signer);
    /** Replaces the "Phase" text of the signature with the sequence. */
    void setPhase(int sequence, const std::u16string& phase);
    /** Adds an addressee with the person's banner as address; involvements 5 to 7 get a signing cell. */
    void addAddressee(const TestPerson& person, int involvement = 1, const std::u16string& tokenText = u"");
    /** Adds an addressee known only by its address (e-mail, phone or other). */
    void addAddressee(const std::u16string& address);
    void addJournalRecord(const std::u16string& action);
    /** The sender's seal (alice) and the date sent. */
    void seal();

    std::string text() const;

private:
    explicit DocumentBuilder(std::unique_ptr<kvdoc::Tarnil> stored);
    kvdoc::CompositeItem& signature(int sequence);

    std::unique_ptr<kvdoc::Tarnil> tarnil;
    std::shared_ptr<kvdoc::AES_Encryption> contentCipher;
    std::string contentDigest;
};

/** One event of the registry journal. */
struct JournalEvent
{
    std::string tag;
    std::vector<std::pair<std::string, std::u16string>> texts;
    kvutils::GeoDateTime at;
};

/** The parts that the portal adds to a sealed document when it registers a copy. */
class Registration
{
public:
    Registration(const std::u16string& submissionId = u"0123456789ABCDEF", const std::u16string& copyNumber = u"00000");

    /** The status record's "Event" text ("2-Registered" unless set) and its date. */
    Registration& status(const std::u16string& statusText, const kvutils::GeoDateTime& at = kvutils::GeoDateTime());
    /** The status record's "Detail" ("Document partition EMU1" unless set). */
    Registration& statusDetail(const std::u16string& detail);
    Registration& event(const JournalEvent& event);
    Registration& addresseeEvent(const std::string& number, const std::u16string& addressedTo,
                                 const std::u16string& newStatus, const std::u16string& reason,
                                 const kvutils::GeoDateTime& at = kvutils::GeoDateTime());
    /** The registry journal's stamp: version and 4 marker bytes ("JRNL" and 1 unless set; dated as the status). */
    Registration& journalStamp(std::int32_t version, const std::string& marker);
    Registration& withoutStatusRecord();

    /** Adds the delivery notice and the registry journal to a sealed document. */
    void addTo(kvdoc::Tarnil& document) const;

    /** The portal's full copy: the sealed parts without local parts or tokens, with notice and journal. */
    std::string portalCopy(const std::string& sealedText) const;
    /** The local file after the portal's parts came back: everything of the sealed text, notice and journal. */
    std::string localCopy(const std::string& sealedText) const;
    /** The registry view: notice, journal and registered signatures, each written on its own. */
    std::string trailer(const std::string& sealedText) const;

private:
    std::u16string submissionId;
    std::u16string copyNumber;
    std::u16string statusText = u"2-Registered";
    kvutils::GeoDateTime statusAt;
    std::u16string detail = u"Document partition EMU1";
    bool statusRecord = true;
    std::vector<JournalEvent> events;
    std::int32_t version = 1;
    std::string marker = "JRNL";
};

/** A date at a fixed instant, offset 0. */
kvutils::GeoDateTime dateAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/** The children of the document text, with the item tagged tag replaced by replacement (its stored text). */
std::string replaceItem(const std::string& documentText, const std::string& tag, const std::string& replacement);

/** The document text with every child that the path names removed. */
std::string withoutItems(const std::string& documentText, const std::string& path);
} // namespace parsertest
