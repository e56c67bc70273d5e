#include "support/StoreDocumentModel.h"

#include "model/items/DocumentSchema.h"
#include "model/items/Item.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

#include <mutex>

namespace storetests
{
void installDocumentModelOnce()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       kvdoc::itemReader = &kvdoc::indentedSerializerIn;
                       kvdoc::itemWriter = &kvdoc::binarySerializerOut;
                       kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
                   });
}
} // namespace storetests
