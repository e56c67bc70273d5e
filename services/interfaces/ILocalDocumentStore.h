#pragma once

#include "services/interfaces/IDocumentStore.h"

namespace kvinterfaces
{
/** A store whose documents the user keeps and fetches; adds nothing to the reads of every store. */
class ILocalDocumentStore : public IDocumentStore
{
protected:
    ~ILocalDocumentStore() = default;
};
} // namespace kvinterfaces
