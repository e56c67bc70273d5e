// Parsing a document text into a copy for one user.
#include "services/parser/DocumentParser.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Enumerations.h"
#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "model/items/DateTimeItem.h"
#include "model/items/TextItem.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "services/parser/DefaultItemFormat.h"
#include "services/parser/ItemValues.h"
#include "services/parser/UserIdentity.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <typeinfo>

namespace kvservice
{
namespace
{
using kvinterfaces::DocumentCopy;
using kvinterfaces::DocumentUserState;

// The format takes the algorithm name, an offset, the item query and the algorithm's last error;
// registryHash passes offset 0 and the registry parts query.
const char* const hashFailureFormat = "the hash algorithm '%s' failed at offset '%u' while handling Item '%s' - '%s'";

// Matches a whole tag such as "Event%12%Document"; registeredState uses it to find the first
// document event.
const char* const documentEventPattern = "Event%\\d+%Document";
// Used with regex_search in journalText: group 1 is the event number and group 2 the kind after
// the second percent sign, so "Event%7%Addressee" gives "7" and "Addressee".
const char* const journalEventPattern = "Event%(\\d+)%(.+)";
// Query for a document event's Detail whose text begins with the partition prefix counted below;
// readPartition reads only its first match.
const char* const partitionQuery = "Event%000.%Document/Detail[.=~Document partition .*]";
const std::size_t partitionPrefixLength = 19; // "Document partition "
// The alternatives select the registry journal and every part whose tag begins with
// Doc%RegisteredDelivery or Doc%Signature; registryHash feeds all of them, in match order, to one
// digest.
const char* const registryPartsQuery = "Doc%Journal|Doc%RegisteredDelivery.*|Doc%Signature.*";

/** The stored state that the first document event's status digit gives. */
DocumentUserState stateOfDocumentStatus(int status)
{
    // Completed and Archived share the Final state, so a parsed copy can no longer tell them
    // apart.
    switch (status)
    {
    case kvdoc::DocumentStatus_Received:
        return DocumentUserState::Sealed;
    case kvdoc::DocumentStatus_Completed:
    case kvdoc::DocumentStatus_Archived:
        return DocumentUserState::Final;
    case kvdoc::DocumentStatus_Executed:
        return DocumentUserState::Executed;
    case kvdoc::DocumentStatus_Rejected:
        return DocumentUserState::Rejected;
    // Any status not named above maps to UnderDistribution.
    default:
        return DocumentUserState::UnderDistribution;
    }
}

/** The first document event of the registry journal decides the state; its date is the default status date. */
DocumentUserState registeredState(const kvdoc::CompositeItem& journal, kvutils::GeoDateTime& defaultStatusDate)
{
    // Children are visited in the journal's child order, and only the first tag matching
    // documentEventPattern counts; later document events are never read.
    for (const auto& child : journal.getChildren())
    {
        if (!kvutils::matchesWhole(child.second->getTag(), documentEventPattern))
            continue;
        // The date is written before the state is decided, so defaultStatusDate is left as the
        // caller had it only when no document event exists.
        defaultStatusDate = dateOf(*child.second, "At");
        return stateOfDocumentStatus(kvdoc::parseDocumentStatus(textOf(*child.second, "Event")));
    }
    // A journal without any document event still counts as registered and gives the distribution
    // state.
    return DocumentUserState::UnderDistribution;
}

/** Sets partition to the name that the status record gives, when it gives one. */
void readPartition(kvdoc::CompositeItem& journal, std::u16string& partition)
{
    const auto matches = selectMatches(journal, partitionQuery);
    if (matches.empty())
        return;
    // The value is read as raw bytes; with the prefix stripped, "Document partition P12" yields
    // "P12".
    const std::string detail = matches.front()->getValueBytes(nullptr);
    // A Detail no longer than the prefix gives an empty name instead of leaving partition
    // unchanged.
    partition = wideText(detail.size() > partitionPrefixLength ? detail.substr(partitionPrefixLength) : std::string());
}

/** The registry journal as text: a heading, then one line per event in child order. */
std::u16string journalText(const kvdoc::CompositeItem& journal, const std::u16string& submissionId,
                           const std::u16string& copyNumber)
{
    // For submission "S1" and copy number "2" the heading reads "DOCUMENT [S1~2] JOURNAL".
    std::u16string text = u"DOCUMENT [" + submissionId + u"~" + copyNumber + u"] JOURNAL\n";
    const auto& eventRegex = kvutils::compiledRegex(journalEventPattern);
    for (const auto& child : journal.getChildren())
    {
        const kvdoc::Item& event = *child.second;
        const std::string tag = event.getTag();
        boost::xpressive::smatch parts;
        // Tags that do not match the event pattern, such as the journal's VersionTag, add no line.
        if (!boost::xpressive::regex_search(tag, parts, eventRegex))
            continue;
        const std::string kind = parts[2].str();
        // Each event line starts "number~short date [kind] ", so "Event%3%Signature" begins "3~"
        // followed by its At date and " [Signature] ".
        text += wideText(parts[1].str()) + u"~" + wideText(dateOf(event, "At").formatShort()) + u" [" + wideText(kind) +
                u"] ";
        if (kind == "Document")
        {
            text += textOf(event, "Event") + u" : " + textOf(event, "Detail") + u"\n";
        }
        else if (kind == "Addressee")
        {
            // Addressee lines carry the same three fields, AddressedTo, NewStatus and Reason, that
            // applyRegistryStatus reads for an addressee.
            text += u"TO:" + textOf(event, "AddressedTo") + u", " + textOf(event, "NewStatus") + u", " +
                    textOf(event, "Reason") + u"\n";
        }
        else if (kind == "Signature")
        {
            text += textOf(event, "Title") + u", " + textOf(event, "Address") + u", " + textOf(event, "Phase") + u", " +
                    textOf(event, "Detail") + u"\n";
        }
    }
    return text;
}

/** The date item at path, when there is one; another kind of item there is a damaged journal. */
bool findDate(kvdoc::CompositeItem& document, const char* path, const char* itemName, kvutils::GeoDateTime& date)
{
    // Only the first match counts; when there is none the date keeps whatever value the caller
    // gave it.
    const auto matches = selectMatches(document, path);
    if (matches.empty())
        return false;
    const auto* item = dynamic_cast<const kvdoc::DateTimeItem*>(matches.front());
    // A match of any other item kind is reported as a damaged Local%Journal, whatever path was
    // asked for, instead of being skipped.
    if (item == nullptr)
        throw kvdoc::keCorruptedDocument(112, missingItemFormat, itemName, "Local%Journal", 1u);
    date = item->value;
    return true;
}

/** The first match of path on record, else of fallbackPath on the document; null when neither finds one. */
kvdoc::Item* firstMatchOf(kvdoc::CompositeItem& record, const char* path, kvdoc::CompositeItem& document,
                          const char* fallbackPath)
{
    // The document-level fallback path is queried only when the record itself has no match.
    auto matches = selectMatches(record, path);
    if (matches.empty())
        matches = selectMatches(document, fallbackPath);
    return matches.empty() ? nullptr : matches.front();
}

kvutils::Banner bannerOf(const std::string& bytes)
{
    // Wraps raw banner bytes so that the kvutils formatting helpers can read them.
    kvutils::Banner banner;
    banner.assign(bytes);
    return banner;
}

std::shared_ptr<kvinterfaces::Signatory> readSignatory(kvdoc::Item& signatureItem, unsigned sequence,
                                                       DocumentCopy::DirectoryEntryList& directoryEntries)
{
    auto* signature = dynamic_cast<kvdoc::CompositeItem*>(&signatureItem);
    // A signature that is not composite, or lacks Signatory, is reported with the signature's tag
    // and its 1-based position among the Doc%Signature parts.
    if (signature == nullptr || !signature->contains("Signatory"))
        throw kvdoc::keCorruptedDocument(112, missingItemFormat, "Signatory", signatureItem.getTag().c_str(), sequence);
    // SignedBy takes precedence over Signatory as the person who names and identifies the signer.
    kvdoc::CompositeItem* person = compositeChild(*signature, "SignedBy");
    if (person == nullptr)
        person = compositeChild(*signature, "Signatory");

    auto signatory = std::make_shared<kvinterfaces::Signatory>();
    signatory->setName(kvdoc::formatPartyText(*person));
    // The same banner bytes give both the user id and the display text.
    const std::string banner = person->getBinary("Banner");
    signatory->setUserId(kvutils::bannerUserIdText(banner));
    signatory->setBannerText(kvutils::formatBannerW(bannerOf(banner)));

    // A null entry from makeDirectoryEntry adds nothing; an accepted entry also carries the
    // signature's certificate bytes.
    if (auto entry = DocumentParser::makeDirectoryEntry(*person))
    {
        entry->setCertificate(signature->getBinary("Certificate"));
        directoryEntries.push_back(entry);
    }

    // Phase 1 is given only when the Phase text equals the consentor role name; any other text,
    // including empty text, gives 2.
    const bool consentor = signature->getText("Phase") == kvdoc::partyRoleNames[kvdoc::PartyRole_Consentor];
    signatory->setPhase(consentor ? 1 : 2);
    // Without a signing cell, the cell reference and role are never set here.
    if (signature->contains("SigningCell"))
    {
        const kvdoc::Item& cell = signature->findChild("SigningCell");
        // The cell's Sequence number becomes decimal text, so 4 gives "4".
        signatory->setCellReference(wideText(kvutils::toString(integerOf(cell, "Sequence"))));
        signatory->setRole(textOf(cell, "Role"));
    }
    signatory->setDateSigned(signature->getDateTime("DateSigned"));
    signatory->setExOfficio(signature->getText("ExOfficio"));
    return signatory;
}

/**
    The first event whose "AddressedTo" ends with the party text, the text
    occurring there for the first time, decides the addressee's status.
*/
void applyRegistryStatus(const kvdoc::CompositeItem& journal, const std::u16string& party,
                         kvinterfaces::Addressee& addressee)
{
    for (const auto& child : journal.getChildren())
    {
        const std::u16string addressedTo = textOf(*child.second, "AddressedTo");
        // With party "B", an AddressedTo of "A;B" matches because its first "B" sits at index 2,
        // which is 3 minus 1; "B;B" does not, since its first "B" is at index 0.
        if (addressedTo.size() < party.size() || addressedTo.find(party) != addressedTo.size() - party.size())
            continue;
        addressee.setStatus(kvdoc::parseAddresseeStatus(textOf(*child.second, "NewStatus")));
        addressee.setStatusDate(dateOf(*child.second, "At"));
        addressee.setStatusReason(textOf(*child.second, "Reason"));
        return;
    }
}

/** The hash of the registry parts (journal, notice, signatures), or empty when the document has none. */
std::u16string registryHash(kvdoc::CompositeItem& document)
{
    const auto parts = selectMatches(document, registryPartsQuery);
    if (parts.empty())
        return std::u16string();
    // A fresh digest is made for each call, so no state carries over between documents.
    kvdoc::RIPEMD160_HashAlgorithm digest;
    // hashInit and hashFinal report success as 1; any other result raises a system error naming
    // the algorithm and its last error.
    if (digest.hashInit() != 1)
        throw kvdoc::keSystemError(307, hashFailureFormat, digest.getName().c_str(), 0u, registryPartsQuery,
                                   digest.getLastError().c_str());
    // Parts are hashed in match order, so the hex text depends on that order as well as on the
    // parts' values.
    for (kvdoc::Item* part : parts)
        part->hashValue(digest);
    std::string value;
    // An empty digest value is treated as a failure as well.
    if (digest.hashFinal(value) != 1 || value.empty())
        throw kvdoc::keSystemError(307, hashFailureFormat, digest.getName().c_str(), 0u, registryPartsQuery,
                                   digest.getLastError().c_str());
    return wideText(kvutils::hexEncode(value));
}

/** Version and marker of the version tag at path; 0 and empty when there is none. */
void readVersionTag(kvdoc::CompositeItem& document, const char* path, std::int32_t& version, std::string& marker)
{
    // Only the first tag at the path is read; version 0 from an absent tag is what registryOrder
    // treats as no registry version.
    const auto matches = selectMatches(document, path);
    version = matches.empty() ? 0 : integerOf(*matches.front(), "Version");
    marker = matches.empty() ? std::string() : bytesOf(*matches.front(), "Marker");
}
} // namespace

DocumentParser::DocumentParser()
{
    // Installing the item format in the constructor makes it ready before any document text is
    // read.
    installDefaultItemFormat();
}

DocumentParser::~DocumentParser() = default;

std::shared_ptr<kvinterfaces::DocumentCopy> DocumentParser::parseDocumentCopy(const std::string& documentText,
                                                                              std::u16string userId)
{
    // Model operations that build display texts cast person items to their
    // kinds; a document with an item of another kind there is damaged.
    const char* reading = "KVX";
    // reading is updated before each part is read, so the bad_cast handler below can name the part
    // where a wrong item kind was met; it starts as the whole document.
    try
    {
        kvdoc::Tarnil document;
        document.setValueBytes(documentText);
        auto copy = std::make_shared<DocumentCopy>();
        // The user id is only used to match the current user's addressee token below; the text
        // comparison passes an empty id.
        copy->currentUserId = userId;
        kvutils::GeoDateTime defaultStatusDate;

        reading = "Doc%Journal";
        // Whether a registry journal exists decides where the state comes from, whether a journal
        // text is built, and how each addressee's status is set.
        kvdoc::CompositeItem* registryJournal = compositeChild(document, "Doc%Journal");
        if (registryJournal == nullptr)
        {
            // An unregistered document gets the fixed partition "NOTRGSTRD", and a sender seal
            // alone makes it Sealed.
            copy->partitionId = u"NOTRGSTRD";
            copy->documentState =
                document.contains("Snd%SenderSeal") ? DocumentUserState::Sealed : DocumentUserState::UnderPreparation;
        }
        else
        {
            // defaultStatusDate is filled here and later given to addressees that no journal event
            // names.
            copy->documentState = registeredState(*registryJournal, defaultStatusDate);
            readPartition(*registryJournal, copy->partitionId);
        }

        reading = "Snd%ServiceOrder";
        kvdoc::CompositeItem* serviceOrder = compositeChild(document, "Snd%ServiceOrder");
        if (serviceOrder != nullptr)
            copy->presubmissionId = serviceOrder->getText("PreSubmissionUID");

        reading = "Doc%RegisteredDeliveryNotice";
        // The delivery notice is preferred, the service order stands in when there is none, and
        // having neither is an error.
        kvdoc::CompositeItem* record = compositeChild(document, "Doc%RegisteredDeliveryNotice");
        if (record == nullptr)
            record = serviceOrder;
        if (record == nullptr)
            throw kvdoc::keCorruptedDocument(112, missingItemFormat, "Snd%ServiceOrder", "KVX", 1u);

        // Submission id, copy number and registration date are read only when the record carries a
        // SubmissionUID; otherwise they stay empty.
        if (record->contains("SubmissionUID"))
        {
            copy->submissionId = record->getText("SubmissionUID");
            copy->registeredCopyNumber = record->getText("CopyNumber");
            copy->registeredDate = record->getDateTime("DateRegistered");
        }
        copy->senderReference = record->getText("Reference");

        reading = "Local%Journal";
        // Both dates are optional, so the results are ignored; an absent item leaves the copy's
        // date untouched.
        findDate(document, "/Local%Journal/DateDocumentCreated", "DateDocumentCreated", copy->dateCreated);
        findDate(document, "/Local%Journal/DateSent", "DateSent", copy->dateSent);

        copy->title = record->getText("Subject");
        reading = "Local%Note";
        // A Text of another kind gives empty notes instead of throwing; a token of the current
        // user may replace these notes later.
        const auto noteTexts = selectMatches(document, "/Local%Note/Text");
        if (!noteTexts.empty())
        {
            const auto* note = dynamic_cast<const kvdoc::TextItem*>(noteTexts.front());
            copy->notes = note != nullptr ? note->value : std::u16string();
        }

        reading = "Sender";
        // The sender is taken from the record's Sender, or else from the sender seal's signatory.
        if (kvdoc::Item* banner = firstMatchOf(*record, "Sender/Banner", document, "/Snd%SenderSeal/Signatory/Banner"))
        {
            const kvutils::Banner sender = bannerOf(banner->getValueBytes(nullptr));
            copy->senderId = kvutils::formatUserId(sender.data() + 8);
            copy->senderBanner = kvutils::formatBannerW(sender);
        }
        if (kvdoc::Item* person =
                firstMatchOf(*record, "Sender/.*Person", document, "/Snd%SenderSeal/Signatory/.*Person"))
        {
            copy->senderNameOnDocument = kvdoc::formatPartyText(requireComposite(*person));
        }

        copy->functionalDocumentType = record->getText("DocType");
        // The technical type is the document's own tag, while the functional type comes from the
        // record's DocType.
        copy->technicalDocumentType = document.getWideTag();

        // The journal text uses the submission id and copy number read above, so those must be
        // read first.
        if (registryJournal != nullptr)
            copy->journal = journalText(*registryJournal, copy->submissionId, copy->registeredCopyNumber);

        reading = "Doc%Signature";
        // sequence numbers the signatures from 1 for error messages, and directoryEntries collects
        // an entry for each signatory that yields one.
        unsigned sequence = 0;
        for (kvdoc::Item* signature : selectMatches(document, "Doc%Signature"))
            copy->signatories.push_back(readSignatory(*signature, ++sequence, copy->directoryEntries));

        reading = "Addressee";
        sequence = 0;
        // Addressees are read from the chosen record, so an unregistered copy lists the service
        // order's addressees.
        for (kvdoc::Item* item : selectMatches(*record, "Addressees/Addressee"))
        {
            ++sequence;
            auto* addresseeItem = dynamic_cast<kvdoc::CompositeItem*>(item);
            // A non-composite addressee, or one without a composite CommunicationAddress, is
            // reported with its 1-based position.
            kvdoc::CompositeItem* address =
                addresseeItem != nullptr ? compositeChild(*addresseeItem, "CommunicationAddress") : nullptr;
            if (address == nullptr)
                throw kvdoc::keCorruptedDocument(112, missingItemFormat, "CommunicationAddress", "Addressee", sequence);

            auto addressee = std::make_shared<kvinterfaces::Addressee>();
            // getFormattedAddress is called with 1 for the address id, which isSameUser later
            // compares with the current user, and with 3 for the address text.
            addressee->setAddressId(kvdoc::getFormattedAddress(*address, 1));
            addressee->setAddressText(kvdoc::getFormattedAddress(*address, 3));
            addressee->setDisplayText(kvdoc::formatPartyText(*addresseeItem));
            const std::u16string involvement = addresseeItem->getText("Involvement");
            // A missing Involvement counts as Prime.
            addressee->setInvolvement(involvement.empty() ? kvdoc::Involvement_Prime
                                                          : kvdoc::parseInvolvement(involvement));

            // For the current user's own address, a Token's Text replaces any note read from
            // Local%Note.
            if (isSameUser(addressee->getAddressId(), copy->currentUserId) && addresseeItem->contains("Token"))
                copy->notes = textOf(addresseeItem->findChild("Token"), "Text");

            // Pending remains the status unless a journal event names this addressee.
            addressee->setStatus(kvdoc::AddresseeStatus_Pending);
            if (registryJournal != nullptr)
            {
                // These defaults are overwritten by applyRegistryStatus when an event matches the
                // party formatted at level 1.
                addressee->setStatusReason(u"no show yet");
                addressee->setStatusDate(defaultStatusDate);
                applyRegistryStatus(*registryJournal, kvdoc::getFormattedParty(*addresseeItem, 1), *addressee);
            }
            else
            {
                // Without a journal, the creation date stands in as the status date.
                addressee->setStatusReason(u"document not yet submitted");
                addressee->setStatusDate(copy->dateCreated);
            }
            copy->addressees.push_back(addressee);
        }

        reading = "Local%Token";
        // Local tokens are listed before recipient tokens, and owner texts of eight characters or
        // fewer are left out.
        copy->tokenOwners.clear();
        for (const char* tokens : { "/Local%Token", "/Rcp%Token" })
        {
            for (kvdoc::Item* token : selectMatches(document, tokens))
            {
                const std::u16string owner = textOf(*token, "Owner");
                if (owner.size() > 8)
                    copy->tokenOwners.push_back(owner);
            }
        }

        reading = "VersionTag";
        // Registry and local stamps feed compareDocumentCopies; an absent tag gives version 0 and
        // an empty marker.
        readVersionTag(document, "/Doc%Journal/VersionTag", copy->registryVersion, copy->registryMarker);
        readVersionTag(document, "/Local%Journal/VersionTag", copy->localVersion, copy->localMarker);

        // Each log record becomes a version and marker pair in match order; comparison searches
        // these for the other copy's current local stamp.
        for (kvdoc::Item* logRecord : selectMatches(document, "/Local%Journal/Log/Record%.*"))
            copy->logRecords.emplace_back(integerOf(*logRecord, "OnVersion"), bytesOf(*logRecord, "OnMarker"));

        // The hash covers only the registry parts, so local notes and tokens never change it.
        copy->hash = registryHash(document);
        return copy;
    }
    catch (const std::bad_cast&)
    {
        // A bad_cast from any step above becomes error 111, naming the part held in reading.
        throw kvdoc::keCorruptedDocument(111, otherKindFormat, reading, "the item kinds of the document schema");
    }
}

std::shared_ptr<kvinterfaces::DirectoryEntry> DocumentParser::makeDirectoryEntry(const kvdoc::CompositeItem& item)
{
    const std::string tag = item.getTag();
    // A bare person item yields null; only items that hold a person child, or addressees, can get
    // an entry.
    if (tag == "NaturalPerson" || tag == "MoralPerson")
        return nullptr;

    std::u16string address;
    std::u16string banner;
    // The communication address gives the level-3 address text and, when it has one, a banner.
    if (kvdoc::CompositeItem* communicationAddress = compositeChild(item, "CommunicationAddress"))
    {
        address = kvdoc::getFormattedAddress(*communicationAddress, 3);
        if (communicationAddress->contains("Banner"))
            banner = kvutils::formatBannerW(bannerOf(communicationAddress->getBinary("Banner")));
    }
    // A Banner on the item itself takes precedence and also becomes the address, replacing the
    // communication address text.
    if (item.contains("Banner"))
    {
        banner = kvutils::formatBannerW(bannerOf(item.getBinary("Banner")));
        address = banner;
    }

    // MoralPerson is checked before NaturalPerson, so an item holding both gets a moral-person
    // entry.
    if (kvdoc::CompositeItem* moral = compositeChild(item, "MoralPerson"))
        return kvdoc::MoralPerson(*moral).makeDirectoryEntry(address, banner);
    if (kvdoc::CompositeItem* natural = compositeChild(item, "NaturalPerson"))
        return kvdoc::NaturalPerson(*natural).makeDirectoryEntry(address, banner);
    // An addressee with only a communication address gets a natural-person entry whose surname
    // reads "as addressed to: " followed by the address.
    if (tag == "Addressee" && item.contains("CommunicationAddress"))
    {
        auto entry = std::make_shared<kvinterfaces::DirectoryEntry>();
        entry->setAddress(address);
        entry->setBanner(banner);
        entry->setSurname(u"as addressed to: " + address);
        entry->setPersonType(kvinterfaces::DirectoryEntry::naturalPersonType);
        return entry;
    }
    // Any other item without a person child yields null.
    return nullptr;
}
} // namespace kvservice
