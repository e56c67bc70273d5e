#pragma once

#include "services/interfaces/IDocumentStore.h"

#include <string>

namespace kvinterfaces
{
/**
    The store of documents that await the user's answer (store 0), with
    the two answers. An answer is a serialized accept or refuse container;
    the portal must echo it byte for byte, anything else is a failure
    (kvdoc::keCommunicationError 508).
*/
class IIncomingDocumentStore : public IDocumentStore
{
public:
    virtual void acceptDocument(const std::string& answer) = 0;
    virtual void refuseDocument(const std::string& answer) = 0;

    virtual ~IIncomingDocumentStore() = default;
};
} // namespace kvinterfaces
