// Parses arbitrary bytes as a document copy, then compares and merges it with
// itself. Failures must be exceptions of the keException family (or the
// standard runtime error of text that is not UTF-8); a copy always compares
// as the same as itself, and a failed merge leaves no output.
#include "model/base/keException.h"
#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "services/parser/DocumentParser.h"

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

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = installFormat();
    (void)installed;

    const std::string text(reinterpret_cast<const char*>(data), size);
    kvservice::DocumentParser parser;
    std::shared_ptr<kvinterfaces::DocumentCopy> copy;
    try
    {
        copy = parser.parseDocumentCopy(text, u"8.0.0.0.4");
    }
    catch (const kvdoc::keException&)
    {
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }

    // What the controller and the views ask of every copy.
    (void)copy->getCurrentUserState();
    (void)copy->getServiceProgress();
    (void)copy->canCurrentUserOpen();
    (void)copy->getConsentorCount();
    if (parser.compareDocumentCopies(copy, copy) != kvinterfaces::DocumentComparison::Same)
        fail("a copy does not compare as the same as itself");

    std::string merged = "not yet merged";
    try
    {
        parser.mergeDocumentCopies(text, text, merged);
    }
    catch (const kvdoc::keException&)
    {
        if (!merged.empty())
            fail("a failed merge left output");
    }
    catch (const std::runtime_error&)
    {
        if (!merged.empty())
            fail("a failed merge left output");
    }
    return 0;
}
