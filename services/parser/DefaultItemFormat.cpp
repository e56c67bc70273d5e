#include "services/parser/DefaultItemFormat.h"

#include "model/items/DocumentSchema.h"
#include "model/items/Item.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

#include <mutex>

namespace kvservice
{
void installDefaultItemFormat()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       if (kvdoc::itemReader == nullptr)
                           kvdoc::itemReader = &kvdoc::indentedSerializerIn;
                       if (kvdoc::itemWriter == nullptr)
                           kvdoc::itemWriter = &kvdoc::binarySerializerOut;
                       // An empty schema is the one in place from the start.
                       if (kvdoc::processDocumentSchema()->empty())
                           kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
                   });
}
} // namespace kvservice
