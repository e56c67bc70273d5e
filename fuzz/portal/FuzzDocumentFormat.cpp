#include "FuzzDocumentFormat.h"

#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

#include <cstdio>
#include <mutex>

namespace fuzzsupport
{
void installDocumentFormat()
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

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace fuzzsupport
