#include "tools/portal/DocumentModel.h"

#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

namespace kvportal
{
void installDocumentModel()
{
    kvdoc::itemReader = &kvdoc::indentedSerializerIn;
    kvdoc::itemWriter = &kvdoc::binarySerializerOut;
    kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
}
} // namespace kvportal
