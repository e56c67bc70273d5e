#pragma once

#include "services/interfaces/ILocalDocumentStore.h"

#include <string>

namespace kvinterfaces
{
/**
    The store of the user's registered copies (store 1): fetching a copy
    and ordering its archiving. Its trailer read falls back on store 3,
    where the copies of final documents live.
*/
class IAvailableDocumentStore : public ILocalDocumentStore
{
public:
    /** The registered copy's document bytes. */
    virtual std::string getDocument(const std::u16string& name) = 0;
    /** Not provided: throws a standard exception "not implemented". */
    virtual void reservedOperation1() = 0;
    /** Not provided: throws a standard exception "not implemented". */
    virtual void reservedOperation2() = 0;
    /** True when the portal took the archive order; false on any other reply or failure. */
    virtual bool archiveDocument(const std::u16string& name) = 0;

    virtual ~IAvailableDocumentStore() = default;
};
} // namespace kvinterfaces
