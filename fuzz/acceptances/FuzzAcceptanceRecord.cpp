// The record of accepted documents read back: only well-formed entries within the caps, holds, refusal counts and
// namings only beside their entries, and what is written of them reads back the same.
#include "app/followup/AcceptanceRecordText.h"

#include <algorithm>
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
    // A hold stands only beside its entry, one for each, and reads back as written.
    for (const auto& hold : readBack.holds)
        if (std::count(readBack.entries.begin(), readBack.entries.end(), hold.entry) != 1 ||
            !acceptancerecord::isHoldKey(hold.key))
            std::abort();
    const auto withHolds = acceptancerecord::write(readBack.entries, readBack.holds);
    if (withHolds.size() > acceptancerecord::largestBytes)
        return 0;
    const auto heldAgain = acceptancerecord::read(withHolds);
    if (heldAgain.entries != readBack.entries || heldAgain.holds != readBack.holds)
        std::abort();
    // So do the refusal counts and the namings, each within its bounds.
    for (const auto& refusals : readBack.refusals)
        if (std::count(readBack.entries.begin(), readBack.entries.end(), refusals.entry) != 1 ||
            refusals.starts < 1 || refusals.starts > acceptancerecord::mostRefusedStarts)
            std::abort();
    for (const auto& naming : readBack.namings)
        if (std::count(readBack.entries.begin(), readBack.entries.end(), naming.entry) != 1 ||
            !acceptancerecord::isNamingWords(naming.reference) || !acceptancerecord::isNamingWords(naming.subject) ||
            !acceptancerecord::isNamingWords(naming.sender))
            std::abort();
    const auto whole = acceptancerecord::write(readBack);
    if (whole.size() > acceptancerecord::largestBytes)
        return 0;
    const auto wholeAgain = acceptancerecord::read(whole);
    if (wholeAgain.entries != readBack.entries || wholeAgain.holds != readBack.holds ||
        wholeAgain.refusals != readBack.refusals || wholeAgain.namings != readBack.namings)
        std::abort();
    // Naming words made from any text are words a record keeps.
    if (!acceptancerecord::isNamingWords(acceptancerecord::namingWords(text)))
        std::abort();
    return 0;
}
