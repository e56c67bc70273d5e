// A portal store listing read into its entries.
#include "services/stores/StoreListing.h"

#include "model/base/keException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string listing(reinterpret_cast<const char*>(data), size);
    std::vector<kvinterfaces::FileProperties> entries;
    try
    {
        kvservice::readStoreListing(entries, listing);
    }
    catch (const std::invalid_argument&)
    {
        // a size that is no number
    }
    catch (const std::out_of_range&)
    {
        // a size beyond 32 bits
    }
    catch (const std::range_error&)
    {
        // a name that is not UTF-8
    }
    catch (const kvdoc::keCommunicationError&)
    {
        // a line that is no listing line
    }
    // Each entry comes from one line of at least "n,1,d".
    if (entries.size() > size / 5 + 1)
        std::abort();
    return 0;
}
