// The record of accepted documents read back: only well-formed entries within the caps, and what is written
// of them reads back the same.
#include "app/control/AcceptanceRecordText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto readBack = acceptancerecord::read(text);
    if (!readBack.withinCaps && !readBack.entries.empty())
        std::abort();
    if (readBack.entries.size() > acceptancerecord::mostEntries)
        std::abort();
    for (const auto& entry : readBack.entries)
        if (!acceptancerecord::isHolderId(entry.holder) || !acceptancerecord::isDocumentName(entry.name))
            std::abort();
    const auto written = acceptancerecord::write(readBack.entries);
    // Each kept line is written as it was read, its end made a newline.
    if (written.size() > text.size() + 1)
        std::abort();
    if (written.size() > acceptancerecord::largestBytes)
        return 0;
    const auto again = acceptancerecord::read(written);
    if (!again.withinCaps || again.entries != readBack.entries)
        std::abort();
    return 0;
}
