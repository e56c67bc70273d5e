// Reads arbitrary bytes as the children of a "KVX" root, writes what it read,
// reads that again and checks that the second reading writes the same bytes.
#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
bool installFormat()
{
    kvdoc::itemReader = &kvdoc::indentedSerializerIn;
    kvdoc::itemWriter = &kvdoc::binarySerializerOut;
    kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = installFormat();
    (void)installed;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kvdoc::CompositeItem root("KVX");
    try
    {
        root.setValueBytes(bytes);
    }
    catch (const kvdoc::keException&)
    {
        return 0;
    }
    catch (const std::range_error&)
    {
        // Text that is not UTF-8.
        return 0;
    }

    // Whatever was read can be written, and what is written reads back whole.
    const std::string written = root.getValueBytes(nullptr);
    kvdoc::CompositeItem again("KVX");
    again.setValueBytes(written);
    const std::string rewritten = again.getValueBytes(nullptr);
    if (rewritten != written || again.getChildren().size() != root.getChildren().size())
    {
        std::fprintf(stderr, "round trip differs: %zu bytes written, %zu bytes rewritten\n", written.size(),
                     rewritten.size());
        std::abort();
    }
    return 0;
}
