// The control operations of tests and of the command line's control endpoints.
#include "tools/portal/PortalService.h"

#include "model/base/Enumerations.h"
#include "tools/portal/JournalEditor.h"
#include "tools/portal/PortalError.h"

#include <stdexcept>

namespace kvportal
{
namespace
{
const char* const controlDetail = "status set by the emulator's control";
} // namespace

void PortalService::forceDocumentStatus(const std::string& submissionUid, int status)
{
    RegisteredDocument* document = portal.document(submissionUid);
    if (document == nullptr)
        throw PortalError(404, "no document " + submissionUid);
    if (!kvdoc::documentStatusNames.contains(status) || status == kvdoc::DocumentStatus_Unknown)
        throw PortalError(400, "no document status " + std::to_string(status));
    RegisteredDocument saved = *document;
    try
    {
        JournalEditor journal(*document, worldData.partition);
        document->status = status;
        document->statusAt.setNow();
        journal.documentEvent(status, controlDetail);
        journal.writeStatusRecord();
        const bool closed = status == kvdoc::DocumentStatus_Completed || status == kvdoc::DocumentStatus_Executed ||
                            status == kvdoc::DocumentStatus_Rejected;
        for (RegisteredCopy& copy : document->copies)
        {
            if (closed && copy.store == availableStore)
                portal.place(copy, closedStore);
            else if (!closed && copy.store == closedStore)
                portal.place(copy, availableStore);
        }
        journal.bump();
        journal.commit();
    }
    catch (...)
    {
        *document = saved;
        throw;
    }
}

void PortalService::setAddresseeStatus(const std::string& registeredName, int status, const std::string& reason)
{
    const auto found = portal.copy(registeredName);
    RegisteredDocument* document = found.first;
    RegisteredCopy* copy = found.second;
    if (copy == nullptr)
        throw PortalError(404, "no document " + registeredName);
    if (copy->sender)
        throw PortalError(400, "the sender's copy has no addressee status");
    if (!kvdoc::addresseeStatusNames.contains(status) || status == kvdoc::AddresseeStatus_Unknown)
        throw PortalError(400, "no addressee status " + std::to_string(status));
    RegisteredDocument saved = *document;
    try
    {
        JournalEditor journal(*document, worldData.partition);
        copy->status = status;
        copy->reason = !reason.empty()                            ? reason
                       : status == kvdoc::AddresseeStatus_Expired ? "no answer before expiry"
                                                                  : controlDetail;
        copy->statusAt.setNow();
        if (copy->store == incomingStore)
        {
            if (status == kvdoc::AddresseeStatus_Expired || status == kvdoc::AddresseeStatus_Refused)
                portal.place(*copy, noStore);
            else if (status != kvdoc::AddresseeStatus_Pending)
                portal.place(*copy, availableStore);
        }
        if (status == kvdoc::AddresseeStatus_Refused)
            copy->decision = CopyDecision::refused;
        else if (status == kvdoc::AddresseeStatus_Accepted)
            copy->decision = CopyDecision::accepted;
        commitAddresseeStatus(*document, *copy, journal);
    }
    catch (...)
    {
        *document = saved;
        throw;
    }
}
void PortalService::renewCertificate(const std::string& personId, const std::string& certificateDer)
{
    for (auto& person : worldData.persons)
    {
        if (person.id != personId)
            continue;
        person.certificateDer = certificateDer;
        return;
    }
    throw std::invalid_argument("no person " + personId + " in the world");
}
} // namespace kvportal
