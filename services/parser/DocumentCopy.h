#pragma once

#include "model/base/GeoDateTime.h"
#include "model/base/LibraryExport.h"
#include "services/parser/DocumentUserState.h"
#include "services/values/Addressee.h"
#include "services/values/DirectoryEntry.h"
// { program only: left out of the document library's installed header
#include "services/values/DocumentServiceProgress.h"
// } program only
#include "services/values/Property.h"
#include "services/values/Signatory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvservice
{
class DocumentParser;
}

namespace kvinterfaces
{
/**
    The read-only summary of one copy of a document as one user sees it:
    identifiers from the sender and the portal, dates, envelope texts, the
    formatted registry journal, sender, signatories, addressees, token
    owners, the signers' directory entries, the stored state, the digest of
    the registry parts and the version stamps that comparing copies needs.

    Only kvservice::DocumentParser fills a copy. Getters hand out copies
    (list entries are shared) and never throw. No lock: a copy that one
    thread may replace is read by another only through its own pointer.
    The members marked TARNIL_EXPORT are what the document library offers
    other programs.
*/
class DocumentCopy
{
public:
    using SignatoryList = std::vector<std::shared_ptr<Signatory>>;
    using AddresseeList = std::vector<std::shared_ptr<Addressee>>;
    using DirectoryEntryList = std::vector<std::shared_ptr<DirectoryEntry>>;
    using PropertyMap = std::unordered_map<std::u16string, std::shared_ptr<Property>>;
    /** "OnVersion" and "OnMarker" of one local journal record. */
    using LogRecord = std::pair<std::int32_t, std::string>;
    using LogRecordList = std::vector<LogRecord>;

    /** Every text empty, every date null, every list empty, state Unknown, versions 0. */
    TARNIL_EXPORT DocumentCopy();
    TARNIL_EXPORT ~DocumentCopy();

    DocumentCopy(const DocumentCopy&) = default;
    DocumentCopy& operator=(const DocumentCopy&) = default;

    TARNIL_EXPORT std::u16string getPresubmissionId() const;
    /** The registering partition; "NOTRGSTRD" for a copy never registered. */
    TARNIL_EXPORT std::u16string getPartitionId() const;
    TARNIL_EXPORT std::u16string getSubmissionId() const;
    TARNIL_EXPORT std::u16string getRegisteredCopyNumber() const;
    TARNIL_EXPORT std::u16string getSenderReference() const;
    TARNIL_EXPORT kvutils::GeoDateTime getDateCreated() const;
    TARNIL_EXPORT kvutils::GeoDateTime getDateSent() const;
    TARNIL_EXPORT kvutils::GeoDateTime getRegisteredDate() const;
    TARNIL_EXPORT std::u16string getTitle() const;
    /** The document's note, or the text of the current user's addressee token. */
    TARNIL_EXPORT std::u16string getNotes() const;
    /** The registry journal as text, one event a line. */
    TARNIL_EXPORT std::u16string getJournal() const;
    /** The sender's dotted user id. */
    TARNIL_EXPORT std::u16string getSenderId() const;
    /** The sender's 39-character banner text. */
    TARNIL_EXPORT std::u16string getSenderBannerIPV6() const;
    TARNIL_EXPORT std::u16string getSenderNameOnDocument() const;
    TARNIL_EXPORT std::u16string getFunctionalDocumentType() const;
    /** The tag of the document's root, "KVX". */
    TARNIL_EXPORT std::u16string getTechnicalDocumentType() const;
    TARNIL_EXPORT SignatoryList getSignatories() const;
    TARNIL_EXPORT AddresseeList getAddressees() const;
    /** Always empty: nothing adds properties. */
    TARNIL_EXPORT PropertyMap getProperties() const;
    TARNIL_EXPORT std::u16string getCurrentKavroUserId() const;
    /** RIPEMD-160 of the registry parts as 40 upper-case hexadecimal digits, or empty. */
    TARNIL_EXPORT std::u16string getHash() const;
    TARNIL_EXPORT DirectoryEntryList getDirectoryEntries() const;
    /** The stored state, 1 to 6 (0 for a new copy). */
    TARNIL_EXPORT DocumentUserState getDocumentState() const;

    /** Signatories of the consentor phase (1) that have signed. */
    TARNIL_EXPORT std::int32_t getConsentorCount() const;
    TARNIL_EXPORT std::int32_t getAddresseesTotalCount() const;

    // { program only: left out of the document library's installed header
    /** The stored state refined for the current user (7 to 12 where they apply). */
    DocumentUserState getCurrentUserState() const;
    /** The addressees counted by status. */
    DocumentServiceProgress getServiceProgress() const;
    /** False when the current user has no way to a key for the content. */
    bool canCurrentUserOpen() const;
    /** True when the current user is an addressee, a signatory or the sender. */
    bool isCurrentUserInvolved() const;

    /** The lists themselves; the controller only reads them. */
    SignatoryList& signatoriesRef() { return signatories; }
    const SignatoryList& signatoriesRef() const { return signatories; }
    AddresseeList& addresseesRef() { return addressees; }
    const AddresseeList& addresseesRef() const { return addressees; }

    /** Owners (longer than 8 characters) of the local and recipient tokens. */
    std::vector<std::u16string> getTokenOwners() const { return tokenOwners; }
    /** "/Local%Journal/VersionTag": version (0 when absent) and marker bytes. */
    std::int32_t getLocalVersion() const { return localVersion; }
    std::string getLocalMarker() const { return localMarker; }
    /** "/Doc%Journal/VersionTag": version (0 when absent) and marker bytes. */
    std::int32_t getRegistryVersion() const { return registryVersion; }
    std::string getRegistryMarker() const { return registryMarker; }
    /** The local journal's records, in document order. */
    LogRecordList getLogRecords() const { return logRecords; }
    // } program only

private:
    friend class kvservice::DocumentParser;

    std::u16string presubmissionId;
    std::u16string partitionId;
    std::u16string submissionId;
    std::u16string registeredCopyNumber;
    std::u16string senderReference;
    kvutils::GeoDateTime dateCreated;
    kvutils::GeoDateTime dateSent;
    kvutils::GeoDateTime registeredDate;
    std::u16string title;
    std::u16string notes;
    std::u16string journal;
    std::u16string senderId;
    std::u16string senderBanner;
    std::u16string senderNameOnDocument;
    std::u16string functionalDocumentType;
    std::u16string technicalDocumentType;
    SignatoryList signatories;
    AddresseeList addressees;
    std::vector<std::u16string> tokenOwners;
    PropertyMap properties;
    DirectoryEntryList directoryEntries;
    std::u16string currentUserId;
    DocumentUserState documentState = DocumentUserState::Unknown;
    std::u16string hash;
    std::int32_t localVersion = 0;
    std::string localMarker;
    std::int32_t registryVersion = 0;
    std::string registryMarker;
    LogRecordList logRecords;
};
} // namespace kvinterfaces
