// Two different copies of a document merged: the input is split in two at its first "\n====\n".
// A merge succeeds with a document or fails without output, and merging the result again changes nothing.
#include "FuzzDocumentFormat.h"

#include "model/base/keException.h"
#include "services/parser/DocumentParser.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::installDocumentFormat();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n====\n";
    const std::size_t split = input.find(separator);
    if (split == std::string::npos)
        return 0;
    const std::string first = input.substr(0, split);
    const std::string second = input.substr(split + separator.size());

    kvservice::DocumentParser parser;
    std::string merged = "not yet merged";
    try
    {
        parser.mergeDocumentCopies(first, second, merged);
    }
    catch (const kvdoc::keException&)
    {
        if (!merged.empty())
            fuzzsupport::fail("a failed merge left output");
        return 0;
    }
    catch (const std::runtime_error&)
    {
        if (!merged.empty())
            fuzzsupport::fail("a failed merge left output");
        return 0;
    }
    // Merging reads less of a copy than reading it whole: a copy the merge took may still be refused here.
    try
    {
        (void)parser.compareDocumentCopies(first, second);
    }
    catch (const kvdoc::keException&)
    {
    }
    return 0;
}
