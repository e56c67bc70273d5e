#pragma once

#include "services/values/FileProperties.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvinterfaces
{
/**
    The reads that every portal document store offers: its listing, the
    delivery notice and trailer of one document, whether a document is
    there, and how many documents it holds. Document names are the names
    the store lists (registered names such as "8F3A0C11D2E4B7A9.00001"); a
    store asks for them upper-cased.

    Portal failures are kvdoc::keCommunicationError 502-508 where an
    operation lets them through; a name that cannot be a path segment is
    refused (506) before anything is sent.
*/
class IDocumentStore
{
public:
    /** The store's listing, in listing order. */
    virtual std::vector<FileProperties> listDocuments() = 0;

    /**
        True with the whole trailer in notice when the document's trailer
        is a registered-delivery notice; false with notice empty otherwise,
        also when the trailer cannot be read. Never throws for the portal.
    */
    virtual bool getDeliveryNotice(std::string& notice, const std::u16string& name) = 0;

    /** The document's trailer bytes as the portal sends them. */
    virtual std::string getTrailer(const std::u16string& name) = 0;

    /** True when the store lists exactly that one document; false on any failure. */
    virtual bool documentExists(const std::u16string& name) = 0;

    /** Whether the store lists a document, as far as the portal's answer tells. */
    enum class Listing
    {
        /** It lists exactly that one document. */
        listed,
        /** The portal answered: not that one document (its own refusal, a 4xx, among its answers). */
        notListed,
        /** The portal could not answer (a 5xx, a gateway status, no reply): it may list it. */
        notKnown
    };
    /** As documentExists, telling a portal that could not answer from its answer. Never throws for the portal. */
    virtual Listing listingOf(const std::u16string& name) = 0;

    /** The document count the store reports; -1 on any failure. */
    virtual std::int32_t getDocumentCount() = 0;

protected:
    // Stores are destroyed through the interfaces derived from this one.
    ~IDocumentStore() = default;
};
} // namespace kvinterfaces
