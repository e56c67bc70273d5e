#include "support/StoreDocumentModel.h"

#include "services/parser/DefaultItemFormat.h"

namespace storetests
{
void installDocumentModelOnce()
{
    kvservice::installDefaultItemFormat();
}
} // namespace storetests
