#pragma once

#include "services/directory/DirectoryTextReader.h"
#include "services/directory/Person.h"

#include <memory>
#include <string>
#include <vector>

namespace kvcomm
{
class CommsManager;
}

namespace kvservice
{
/**
    Answers the person look-ups of the Envelope view from the portal's
    directory, which it reads once from the portal's community directory at the
    first look-up and keeps in memory; while the directory is empty every
    look-up asks the portal again. Used on the message thread only.
*/
class DirectoryService
{
public:
    explicit DirectoryService(std::shared_ptr<kvcomm::CommsManager> commsManager);
    virtual ~DirectoryService();

    DirectoryService(const DirectoryService&) = delete;
    DirectoryService& operator=(const DirectoryService&) = delete;

    /**
        The persons whose search key contains the name part of query
        (before any '@'), lower-cased, in search-key order; an empty name
        part selects everyone. count is not applied. Never throws: a failure
        gives what was found so far, nothing when the directory could not be
        read.
    */
    virtual std::vector<std::shared_ptr<kvinterfaces::Person>> findPersons(const std::u16string& query, int count);
    /** The last findPersons could not read the directory (the portal's failure or a text not read whole). */
    bool lastLookUpFailed() const { return lookUpFailed; }

    /** Throws std::logic_error "The method or operation is not implemented.". */
    virtual void reservedOperation();

    /**
        Sends a certificate signing request (PUT "/CA/CSR/<text>/<number>")
        and returns the DER bytes of the PEM certificate in the reply; empty
        on every failure. Never throws.
    */
    virtual std::string requestCertificate(const std::string& requestBytes, int number, const std::string& text);

    /**
        Reads the directory from the portal into memory; returns the number of
        persons held. Throws on failure, the portal's or a text that cannot be
        read whole (DirectoryTextReader), and then keeps nobody.
    */
    int fetchDirectory();

private:
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    DirectoryTextReader::Directory directory;
    bool lookUpFailed = false;
};
} // namespace kvservice
