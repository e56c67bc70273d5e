/*
 * Builds fixtures for parser tests. Fixed test persons come with generated RSA keys.
 * DocumentBuilder creates or loads a Tarnil and adds invitations, signatures, addressees and a
 * sender seal. Registration appends a delivery notice and a journal to a sealed document's text,
 * producing portal or local copies and a serialized trailer. Persons are function-local statics,
 * so each key is generated once per process, and each entry point that parses text calls
 * installDocumentModel first.
 */
#include "ParserFixtures.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Signature.h"
#include "model/document/SigningCell.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/RegisteredPerson.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "services/parser/DefaultItemFormat.h"
#include "services/values/NaturalPerson.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace parsertest
{
namespace
{
// Writes the public part as PEM into a memory BIO. BIO_get_mem_data only points into the BIO's
// buffer, so the string is copied out before writer frees it.
std::string publicPem(EVP_PKEY* key)
{
    kvdoc::openssl::BioPtr writer(BIO_new(BIO_s_mem()));
    if (!writer || PEM_write_bio_PUBKEY(writer.get(), key) != 1)
        throw std::runtime_error("PEM export failed");
    char* text = nullptr;
    const long length = BIO_get_mem_data(writer.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

kvdoc::CompositeItem& asComposite(kvdoc::Item& item)
{
    // A dynamic_cast to a reference throws std::bad_cast when the item is not a CompositeItem.
    return dynamic_cast<kvdoc::CompositeItem&>(item);
}

/** The first child with the tag, which the test document is known to hold. */
kvdoc::CompositeItem& child(kvdoc::CompositeItem& parent, const std::string& tag)
{
    return parent.getChildAs<kvdoc::CompositeItem>(tag);
}

void replaceText(kvdoc::CompositeItem& parent, const std::string& tag, const std::u16string& text)
{
    // Existing children under the tag are dropped first, so repeated calls leave one text rather
    // than piling up values.
    parent.removeAll(tag);
    parent.addChild(std::make_unique<kvdoc::TextItem>(tag, text));
}

std::unique_ptr<kvdoc::Item> retagged(const kvdoc::Item& item, const std::string& tag)
{
    // Works on a clone, so the source item stays untouched in its parent.
    auto copy = item.clone();
    copy->setTag(tag);
    return copy;
}

/** A version tag with a known version, marker and date, so that registrations repeat exactly. */
std::unique_ptr<kvdoc::VersionTag> fixedStamp(std::int32_t version, const std::string& marker,
                                              const kvutils::GeoDateTime& date)
{
    auto stamp = std::make_unique<kvdoc::VersionTag>();
    stamp->getChildAs<kvdoc::IntegerItem>("Version").value = version;
    stamp->getChildAs<kvdoc::BinaryItem>("Marker").value = marker;
    stamp->getChildAs<kvdoc::DateTimeItem>("Date").value = date;
    return stamp;
}

std::string serialized(const kvdoc::Tarnil& document)
{
    std::string text;
    document.serialize(text);
    return text;
}
} // namespace

void installDocumentModel()
{
    kvservice::installDefaultItemFormat();
}

// Reads the id back from byte 8 of the packed banner, so dottedUserId is in the banner's own
// formatting. Generates a fresh 1024-bit RSA key per person and throws if generation fails.
TestPerson::TestPerson(const std::string& dotted, const std::u16string& firstName, const std::u16string& surname)
    : first(firstName), last(surname)
{
    kvutils::Banner banner;
    banner.pack(0x4B415652, 0x000000FA, kvutils::parseUserId(dotted), 0x000100);
    bannerBytes = banner.toBytes();
    dottedUserId = kvutils::formatUserId(banner.data() + 8);
    bannerTextValue = kvutils::formatBannerW(banner);
    key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("RSA key generation failed");
}

kvinterfaces::IdentifiedPerson TestPerson::identified() const
{
    kvinterfaces::NaturalPerson person(last);
    person.setFirstName(first);
    return kvinterfaces::IdentifiedPerson(bannerBytes, person);
}

std::unique_ptr<kvdoc::CompositeItem> TestPerson::personItem() const
{
    return std::make_unique<kvdoc::NaturalPerson>(first, last, u"", u"", u"");
}

std::unique_ptr<kvdoc::RSAPub_Encryption> TestPerson::cipher() const
{
    // Each call builds a new encryption object from the dotted id and the PEM of this person's
    // public key.
    return std::make_unique<kvdoc::RSAPub_Encryption>(dottedUserId, publicPem(key.get()));
}

// Built on first use and kept for the process, so every test sees the same key for each person.
// The persons below follow the same pattern with their own ids.
const TestPerson& alice()
{
    static const TestPerson person("8.0.0.0.1", u"Alice", u"Sender");
    return person;
}

const TestPerson& bob()
{
    static const TestPerson person("8.0.0.0.2", u"Bob", u"Martin");
    return person;
}

const TestPerson& carol()
{
    static const TestPerson person("8.0.0.0.3", u"Carol", u"Dupont");
    return person;
}

const TestPerson& dave()
{
    static const TestPerson person("8.0.0.0.4", u"Dave", u"Smith");
    return person;
}

const TestPerson& group()
{
    static const TestPerson person("9.0.0.0.1", u"Authentication", u"Group");
    return person;
}

// Wraps an already parsed document. contentCipher is a fresh AES object, and contentDigest is 20
// fixed bytes rather than a hash of the stored content.
DocumentBuilder::DocumentBuilder(std::unique_ptr<kvdoc::Tarnil> stored)
    : tarnil(std::move(stored)), contentCipher(std::make_shared<kvdoc::AES_Encryption>()), contentDigest(20, '\x5A')
{
}

// Creates the document with Alice's key as its own key plus the group key. The link hash must
// follow construction because it covers the Doc%Content item that the constructor stores.
DocumentBuilder::DocumentBuilder(const std::string& preSubmissionId, const std::u16string& note,
                                 const std::string& content)
    : contentCipher(std::make_shared<kvdoc::AES_Encryption>())
{
    installDocumentModel();
    kvdoc::RIPEMD160_HashAlgorithm digest;
    auto selfKey = alice().cipher();
    auto groupKey = group().cipher();
    tarnil = std::make_unique<kvdoc::Tarnil>(content, u"Lease of the flat", digest, *contentCipher, *selfKey, *groupKey,
                                             u"Contract", u"REF-2024-17", note, preSubmissionId, u"");

    // The document link: RIPEMD-160 over the stored content item.
    kvdoc::RIPEMD160_HashAlgorithm link;
    link.hashInit();
    tarnil->hashChild(link, "Doc%Content");
    link.hashFinal(contentDigest);
}

DocumentBuilder DocumentBuilder::fromText(const std::string& text)
{
    installDocumentModel();
    auto stored = std::make_unique<kvdoc::Tarnil>();
    stored->setValueBytes(text);
    // The content credential stays in the tokens: invitations made from here wrap a stand-in.
    return DocumentBuilder(std::move(stored));
}

// Registers the person as signatory and passes the content digest, the content cipher and the
// invitee's key to inviteSignatory. Returns the cell text that the call fills.
std::string DocumentBuilder::invite(const TestPerson& person, const std::u16string& role,
                                    const std::u16string& tokenText)
{
    auto invitee = person.cipher();
    std::string cell;
    std::u16string cellRole = role;
    tarnil->inviteSignatory(std::make_unique<kvdoc::RegisteredPerson>("Signatory", person.identified()), contentDigest,
                            *contentCipher, *invitee, cell, cellRole, u"Invitation", tokenText);
    return cell;
}

// Numbers the new signature one past the current count of Doc%Signature children, so two existing
// ones give sequence 3. The cell text comes from the caller.
void DocumentBuilder::addContractorInvitation(const TestPerson& person, const std::u16string& role,
                                              const std::string& cell)
{
    auto signatory = std::make_unique<kvdoc::RegisteredPerson>("Signatory", person.identified());
    tarnil->addChild(
        std::make_unique<kvdoc::Signature>(tarnil->count("Doc%Signature") + 1, std::move(signatory), role, cell));
}

kvdoc::CompositeItem& DocumentBuilder::signature(int sequence)
{
    // Checks every Doc%Signature child for a VersionTag Sequence equal to sequence, returns the
    // first match and throws when none matches.
    const auto range = tarnil->getChildren().equal_range("Doc%Signature");
    for (auto item = range.first; item != range.second; ++item)
    {
        auto& candidate = asComposite(*item->second);
        if (child(candidate, "VersionTag").getInteger("Sequence") == sequence)
            return candidate;
    }
    throw std::runtime_error("no signature with that sequence");
}

void DocumentBuilder::sign(int sequence, const TestPerson& signer)
{
    // Adds the signing date, the signer, a certificate text built from the user id and 128 fixed
    // value bytes. Then it marks the type civil, bumps this signature's version tag and journals
    // the act.
    kvdoc::CompositeItem& target = signature(sequence);
    target.addChild(std::make_unique<kvdoc::DateTimeItem>("DateSigned"));
    target.addChild(std::make_unique<kvdoc::RegisteredPerson>("SignedBy", signer.identified()));
    target.addChild(std::make_unique<kvdoc::BinaryItem>(
        "Certificate", std::string("DER certificate of ") + kvutils::toUtf8(signer.userId()),
        kvdoc::ByteRepresentation_Base64));
    target.addChild(
        std::make_unique<kvdoc::BinaryItem>("Value", std::string(128, '\x11'), kvdoc::ByteRepresentation_Base64));
    replaceText(target, "SignatureType", u"2-Civil");
    kvdoc::VersionTag::bump(child(target, "VersionTag"));
    tarnil->addJournalRecord(u"Sign", u"has signed in cell " + kvutils::fromUtf8(std::to_string(sequence)));
}

void DocumentBuilder::setPhase(int sequence, const std::u16string& phase)
{
    replaceText(signature(sequence), "Phase", phase);
}

void DocumentBuilder::addAddressee(const TestPerson& person, int involvement, const std::u16string& tokenText)
{
    std::unique_ptr<kvdoc::CompositeItem> cell;
    // Only an involvement of 5 or more gets a signing cell. Below that the addressee is added
    // without one.
    if (involvement >= 5)
        cell = std::make_unique<kvdoc::SigningCell>(9, u"Contractor", "/Doc%Content/MainPart", "", 100, 100);
    auto personItem = std::make_unique<kvdoc::NaturalPerson>(person.firstName(), person.surname(), u"", u"", u"");
    std::unique_ptr<kvdoc::CompositeItem> addressee =
        std::make_unique<kvdoc::Addressee>(std::make_unique<kvdoc::CommunicationAddress>(person.bannerText()),
                                           std::move(personItem), involvement, std::move(cell), tokenText, u"Send");
    if (!tarnil->addAddressee(addressee, u"Envelope"))
        throw std::runtime_error("addressee refused");
}

void DocumentBuilder::addAddressee(const std::u16string& address)
{
    // A bare address with involvement 1 and no person, cell or token.
    std::unique_ptr<kvdoc::CompositeItem> addressee = std::make_unique<kvdoc::Addressee>(
        std::make_unique<kvdoc::CommunicationAddress>(address), nullptr, 1, nullptr, u"", u"");
    if (!tarnil->addAddressee(addressee, u"Envelope"))
        throw std::runtime_error("addressee refused");
}

void DocumentBuilder::addJournalRecord(const std::u16string& action)
{
    tarnil->addJournalRecord(u"Edit", action);
}

void DocumentBuilder::seal()
{
    // Builds the seal from fixed bytes with Alice as signatory. Local%Journal must already exist
    // to receive DateSent.
    auto seal = std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal");
    seal->addChild(std::make_unique<kvdoc::VersionTag>());
    seal->addChild(std::make_unique<kvdoc::DateTimeItem>("DateSealed"));
    seal->addChild(std::make_unique<kvdoc::RegisteredPerson>("Signatory", alice().identified()));
    seal->addChild(std::make_unique<kvdoc::TextItem>("SignatureType", u"3-Functional"));
    seal->addChild(std::make_unique<kvdoc::TextItem>("Phase", u"3-Sender"));
    seal->addChild(
        std::make_unique<kvdoc::BinaryItem>("Value", std::string(128, '\x22'), kvdoc::ByteRepresentation_Base64));
    seal->addChild(
        std::make_unique<kvdoc::BinaryItem>("Consent", std::string(20, '\0'), kvdoc::ByteRepresentation_Hex));
    seal->addChild(
        std::make_unique<kvdoc::BinaryItem>("ConsentKey", std::string(128, '\x33'), kvdoc::ByteRepresentation_Base64));
    tarnil->addChild(std::move(seal));
    child(*tarnil, "Local%Journal").addChild(std::make_unique<kvdoc::DateTimeItem>("DateSent"));
    tarnil->addJournalRecord(u"Seal", u"sealed by the sender");
}

std::string DocumentBuilder::text() const
{
    return serialized(*tarnil);
}

// Status time starts at the same fixed moment used for DateRegistered in addTo.
Registration::Registration(const std::u16string& submission, const std::u16string& copy)
    : submissionId(submission), copyNumber(copy), statusAt(dateAt(2024, 3, 1, 9, 30))
{
}

Registration& Registration::status(const std::u16string& text, const kvutils::GeoDateTime& at)
{
    statusText = text;
    // A null at keeps the earlier status time, so only the text changes.
    if (!at.isNull())
        statusAt = at;
    return *this;
}

Registration& Registration::statusDetail(const std::u16string& text)
{
    detail = text;
    return *this;
}

Registration& Registration::event(const JournalEvent& journalEvent)
{
    events.push_back(journalEvent);
    return *this;
}

Registration& Registration::addresseeEvent(const std::string& number, const std::u16string& addressedTo,
                                           const std::u16string& newStatus, const std::u16string& reason,
                                           const kvutils::GeoDateTime& at)
{
    // For example, number "0003" gives the tag Event%0003%Addressee. A null at falls back to a
    // fixed time.
    return event({ "Event%" + number + "%Addressee",
                   { { "AddressedTo", addressedTo }, { "NewStatus", newStatus }, { "Reason", reason } },
                   at.isNull() ? dateAt(2024, 3, 2, 10, 0) : at });
}

Registration& Registration::journalStamp(std::int32_t newVersion, const std::string& newMarker)
{
    version = newVersion;
    marker = newMarker;
    return *this;
}

Registration& Registration::withoutStatusRecord()
{
    // Drops the Event%0000%Document record that addTo otherwise puts first in the journal.
    statusRecord = false;
    return *this;
}

void Registration::addTo(kvdoc::Tarnil& document) const
{
    // The notice always carries a version 1 stamp and copies only those service-order items that
    // exist. It adds the seal's Signatory as Sender only when the document is sealed.
    auto& order = child(document, "Snd%ServiceOrder");
    auto notice = std::make_unique<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
    notice->addChild(fixedStamp(1, "NTCE", statusAt));
    for (const char* tag : { "Subject", "DocType", "Reference", "Addressees" })
    {
        if (order.contains(tag))
            notice->addClone(order.findChild(tag));
    }
    if (document.contains("Snd%SenderSeal"))
        notice->addChild(retagged(child(document, "Snd%SenderSeal").findChild("Signatory"), "Sender"));
    auto registered = std::make_unique<kvdoc::DateTimeItem>(dateAt(2024, 3, 1, 9, 30));
    registered->setTag("DateRegistered");
    notice->addChild(std::move(registered));
    notice->addChild(std::make_unique<kvdoc::TextItem>("SubmissionUID", submissionId));
    notice->addChild(std::make_unique<kvdoc::TextItem>("CopyNumber", copyNumber));
    document.addChild(std::move(notice));

    auto journal = std::make_unique<kvdoc::CompositeItem>("Doc%Journal");
    // The journal uses the stamp set by journalStamp.
    journal->addChild(fixedStamp(version, marker, statusAt));

    std::vector<JournalEvent> all;
    // The status record goes before the added events, which keep the order in which they were
    // added.
    if (statusRecord)
        all.push_back({ "Event%0000%Document", { { "Event", statusText }, { "Detail", detail } }, statusAt });
    all.insert(all.end(), events.begin(), events.end());
    for (const JournalEvent& journalEvent : all)
    {
        auto item = std::make_unique<kvdoc::CompositeItem>(journalEvent.tag);
        auto at = std::make_unique<kvdoc::DateTimeItem>(journalEvent.at);
        item->addChild(std::move(at));
        for (const auto& text : journalEvent.texts)
            item->addChild(std::make_unique<kvdoc::TextItem>(text.first, text.second));
        journal->addChild(std::move(item));
    }
    document.addChild(std::move(journal));
}

std::string Registration::portalCopy(const std::string& sealedText) const
{
    installDocumentModel();
    kvdoc::Tarnil copy;
    copy.setValueBytes(sealedText);
    // These patterns drop every Local% item and the Local, Rcp and Snd tokens before the
    // registration is appended.
    copy.removeAll("Local%.*");
    copy.removeAll("(Local|Rcp|Snd)%Token");
    addTo(copy);
    return serialized(copy);
}

std::string Registration::localCopy(const std::string& sealedText) const
{
    // Unlike portalCopy, this keeps local items and tokens.
    installDocumentModel();
    kvdoc::Tarnil copy;
    copy.setValueBytes(sealedText);
    addTo(copy);
    return serialized(copy);
}

std::string Registration::trailer(const std::string& sealedText) const
{
    installDocumentModel();
    kvdoc::Tarnil copy;
    // Reparses the portal copy, then concatenates the notice, the journal and each signature,
    // serialized with the process schema in that order.
    copy.setValueBytes(portalCopy(sealedText));
    const kvdoc::DocumentSchema* schema = kvdoc::processDocumentSchema();
    std::string text = kvdoc::serializeItem(copy.findChild("Doc%RegisteredDeliveryNotice"), schema) +
                       kvdoc::serializeItem(copy.findChild("Doc%Journal"), schema);
    const auto range = copy.getChildren().equal_range("Doc%Signature");
    for (auto signature = range.first; signature != range.second; ++signature)
        text += kvdoc::serializeItem(*signature->second, schema);
    return text;
}

kvutils::GeoDateTime dateAt(int year, int month, int day, int hour, int minute, int second)
{
    // Only the date and time fields are set, and every other field keeps its default.
    kvutils::GeoDateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    return date;
}

std::string replaceItem(const std::string& documentText, const std::string& tag, const std::string& replacement)
{
    // Parses both texts as children of a KVX composite and drops every item matching tag. Clones
    // of all replacement items are then appended at the end, not in the removed item's place.
    installDocumentModel();
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(documentText);
    document.removeAll(tag);
    kvdoc::CompositeItem parts("KVX");
    parts.setValueBytes(replacement);
    for (const auto& part : parts.getChildren())
        document.addClone(*part.second);
    return document.getValueBytes(nullptr);
}

std::string withoutItems(const std::string& documentText, const std::string& path)
{
    // Removes every item matching path and serializes the rest again.
    installDocumentModel();
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(documentText);
    document.removeAll(path);
    return document.getValueBytes(nullptr);
}
} // namespace parsertest
