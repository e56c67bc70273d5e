#include "services/parser/DocumentCopy.h"

#include "model/base/Enumerations.h"
#include "services/parser/SignedState.h"
#include "services/parser/UserIdentity.h"

namespace kvinterfaces
{
namespace
{
constexpr std::int32_t consentorPhase = 1;
constexpr std::int32_t laterPhase = 2;
} // namespace

DocumentCopy::DocumentCopy() = default;

DocumentCopy::~DocumentCopy() = default;

// Out of line so that the document library exports them by name.
std::u16string DocumentCopy::getPresubmissionId() const
{
    return presubmissionId;
}

std::u16string DocumentCopy::getPartitionId() const
{
    return partitionId;
}

std::u16string DocumentCopy::getSubmissionId() const
{
    return submissionId;
}

std::u16string DocumentCopy::getRegisteredCopyNumber() const
{
    return registeredCopyNumber;
}

std::u16string DocumentCopy::getSenderReference() const
{
    return senderReference;
}

kvutils::GeoDateTime DocumentCopy::getDateCreated() const
{
    return dateCreated;
}

kvutils::GeoDateTime DocumentCopy::getDateSent() const
{
    return dateSent;
}

kvutils::GeoDateTime DocumentCopy::getRegisteredDate() const
{
    return registeredDate;
}

std::u16string DocumentCopy::getTitle() const
{
    return title;
}

std::u16string DocumentCopy::getNotes() const
{
    return notes;
}

std::u16string DocumentCopy::getJournal() const
{
    return journal;
}

std::u16string DocumentCopy::getSenderId() const
{
    return senderId;
}

std::u16string DocumentCopy::getSenderBannerIPV6() const
{
    return senderBanner;
}

std::u16string DocumentCopy::getSenderNameOnDocument() const
{
    return senderNameOnDocument;
}

std::u16string DocumentCopy::getFunctionalDocumentType() const
{
    return functionalDocumentType;
}

std::u16string DocumentCopy::getTechnicalDocumentType() const
{
    return technicalDocumentType;
}

DocumentCopy::SignatoryList DocumentCopy::getSignatories() const
{
    return signatories;
}

DocumentCopy::AddresseeList DocumentCopy::getAddressees() const
{
    return addressees;
}

DocumentCopy::PropertyMap DocumentCopy::getProperties() const
{
    return properties;
}

std::u16string DocumentCopy::getCurrentKavroUserId() const
{
    return currentUserId;
}

std::u16string DocumentCopy::getHash() const
{
    return hash;
}

DocumentCopy::DirectoryEntryList DocumentCopy::getDirectoryEntries() const
{
    return directoryEntries;
}

DocumentUserState DocumentCopy::getDocumentState() const
{
    return documentState;
}

std::int32_t DocumentCopy::getConsentorCount() const
{
    std::int32_t count = 0;
    for (const auto& signatory : signatories)
    {
        if (signatory->getPhase() == consentorPhase && kvservice::isSigned(*signatory))
            ++count;
    }
    return count;
}

std::int32_t DocumentCopy::getAddresseesTotalCount() const
{
    return static_cast<std::int32_t>(addressees.size());
}

DocumentUserState DocumentCopy::getCurrentUserState() const
{
    const DocumentUserState state = documentState;
    if (state == DocumentUserState::Unknown)
        return state;
    if (state == DocumentUserState::UnderPreparation && addressees.empty())
        return DocumentUserState::MissingAddressees;

    if (state == DocumentUserState::UnderPreparation || state == DocumentUserState::UnderDistribution)
    {
        for (const auto& signatory : signatories)
        {
            if (kvservice::isSameUser(signatory->getUserId(), currentUserId) && !kvservice::isSigned(*signatory))
            {
                return state == DocumentUserState::UnderPreparation ? DocumentUserState::InvitedToSign
                                                                    : DocumentUserState::IncomingToSign;
            }
        }
    }

    if (state == DocumentUserState::UnderPreparation)
    {
        // Ready once every signature still missing belongs to a later phase.
        for (const auto& signatory : signatories)
        {
            if (kvservice::isSigned(*signatory))
                continue;
            if (signatory->getPhase() != laterPhase)
                return DocumentUserState::UnderPreparation;
        }
        return addressees.empty() ? DocumentUserState::UnderPreparation : DocumentUserState::ReadyForSealing;
    }

    if (state == DocumentUserState::UnderDistribution)
    {
        for (const auto& addressee : addressees)
        {
            if (!kvservice::isSameUser(addressee->getAddressId(), currentUserId))
                continue;
            if (addressee->getStatus() == kvdoc::AddresseeStatus_Pending)
                return DocumentUserState::Incoming;
            if (addressee->getStatus() == kvdoc::AddresseeStatus_Accepted)
                return DocumentUserState::IncomingToOpen;
        }
        return DocumentUserState::UnderDistribution;
    }
    return state;
}

DocumentServiceProgress DocumentCopy::getServiceProgress() const
{
    DocumentServiceProgress progress;
    const auto total = static_cast<std::int32_t>(addressees.size());
    switch (documentState)
    {
    case DocumentUserState::Unknown:
        return progress;
    case DocumentUserState::UnderPreparation:
    case DocumentUserState::Sealed:
        progress.setPending(total);
        return progress;
    case DocumentUserState::Rejected:
        progress.setPhase(2);
        progress.setUndeliverable(total);
        return progress;
    case DocumentUserState::Final:
    case DocumentUserState::Executed:
        progress.setPhase(2);
        break;
    default:
        progress.setPhase(1);
        break;
    }

    for (const auto& addressee : addressees)
    {
        switch (addressee->getStatus())
        {
        case kvdoc::AddresseeStatus_Refused:
            progress.setRefused(progress.getRefused() + 1);
            break;
        case kvdoc::AddresseeStatus_Accepted:
            progress.setAccepted(progress.getAccepted() + 1);
            break;
        case kvdoc::AddresseeStatus_Opened:
            if (addressee->getInvolvement() < kvdoc::Involvement_Contractor)
                progress.setOpenedFinal(progress.getOpenedFinal() + 1);
            else
                progress.setOpenedNotYetSigned(progress.getOpenedNotYetSigned() + 1);
            break;
        case kvdoc::AddresseeStatus_Contracted:
            progress.setContracted(progress.getContracted() + 1);
            break;
        case kvdoc::AddresseeStatus_Expired:
            progress.setExpired(progress.getExpired() + 1);
            break;
        case kvdoc::AddresseeStatus_Undeliverable:
            progress.setUndeliverable(progress.getUndeliverable() + 1);
            break;
        default:
            progress.setPending(progress.getPending() + 1);
            break;
        }
    }
    return progress;
}

bool DocumentCopy::canCurrentUserOpen() const
{
    for (const auto& owner : tokenOwners)
    {
        if (kvservice::isSameUser(owner, currentUserId))
            return true;
    }
    if (documentState == DocumentUserState::UnderPreparation)
    {
        for (const auto& signatory : signatories)
        {
            if (kvservice::isSameUser(signatory->getUserId(), currentUserId))
                return true;
        }
    }
    if (static_cast<std::int32_t>(documentState) < static_cast<std::int32_t>(DocumentUserState::UnderDistribution))
        return false;
    return isCurrentUserInvolved();
}

bool DocumentCopy::isCurrentUserInvolved() const
{
    for (const auto& addressee : addressees)
    {
        if (kvservice::isSameUser(addressee->getAddressId(), currentUserId))
            return true;
    }
    for (const auto& signatory : signatories)
    {
        if (kvservice::isSameUser(signatory->getUserId(), currentUserId))
            return true;
    }
    return kvservice::isSameUser(senderId, currentUserId);
}
} // namespace kvinterfaces
