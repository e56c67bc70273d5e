#pragma once

#include "services/signer/WorkCommand.h"
#include "services/values/AddressedPerson.h"
#include "services/values/DirectoryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace kvinterfaces
{
/**
    Prepares a document's distribution and hands it to the portal: the
    portal's directory as entries, adding and removing addressees, the
    transmission of a sealed document (which merges the portal's
    registration into it) and the writing of work commands.

    A document goes in as its stored bytes and comes back as new bytes; the
    caller's bytes are never changed and the service keeps nothing between
    calls. Failures are kvdoc::keException subclasses.

    The interface has no virtual destructor: the shared pointer that owns the
    service must be made from the concrete class, which it then destroys.
*/
class IExplorerSupportService
{
public:
    /** Not provided: throws a standard exception "not implemented". */
    virtual void reservedOperation() = 0;

    /** The portal's directory in directory order; nobody when it could not be read whole. Never throws. */
    virtual std::vector<std::shared_ptr<DirectoryEntry>> getDirectory() = 0;

    /**
        The document with each person added to its service order as an
        addressee (with a signing cell for involvements 5 to 7, made for its
        role when it names none). A token owner that is not empty gives each
        addressee a token. keInvalidOperation 3 when a named cell is missing.
    */
    virtual std::string addAddressee(const std::string& document, const std::vector<AddressedPerson>& persons,
                                     const std::u16string& tokenOwner) = 0;

    /** The document without the first addressee of each address (level-1 text), with journal records. */
    virtual std::string removeAddressee(const std::string& document, const std::vector<std::u16string>& addresses) = 0;

    /**
        Sends the sealed document, without its local parts, to the portal
        and returns it with the portal's journal and delivery notice.
        keInvalidOperation 11 unsealed, 12 without a service order (nothing
        sent); keCommunicationError 502-508 for the portal and its reply.
    */
    virtual std::string transmitDocument(const std::string& document) = 0;

    /** The work command in its stored form (the children of "KXC"). */
    virtual std::string writeWorkCommand(const kvservice::WorkCommand& command) = 0;

protected:
    // Not virtual by design; protected so that nothing deletes a service through the interface.
    ~IExplorerSupportService() = default;
};
} // namespace kvinterfaces
