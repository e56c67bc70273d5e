/*
 * Recognises a registered-delivery notice by its leading "{Doc%RegisteredDeliveryNotice" head, and
 * readDeliveryNotice turns any throw or other trailer into false with an empty notice.
 */
#include "services/stores/DeliveryNotice.h"

#include <exception>
#include <utility>

namespace kvservice
{
bool isDeliveryNotice(const std::string& trailer)
{
    static const std::string noticeHead = "{Doc%RegisteredDeliveryNotice";
    if (trailer.size() <= noticeHead.size())
        return false;
    // The head may follow up to 28 leading bytes; a first '{' at position 29 or later rejects the
    // trailer.
    const std::size_t brace = trailer.find('{');
    if (brace == std::string::npos || brace >= noticeHead.size())
        return false;
    return trailer.compare(brace, noticeHead.size(), noticeHead) == 0;
}

bool readDeliveryNotice(const std::function<std::string()>& readTrailer, std::string& notice)
{
    try
    {
        std::string trailer = readTrailer();
        if (isDeliveryNotice(trailer))
        {
            notice = std::move(trailer);
            return true;
        }
    }
    catch (const std::exception&)
    {
    }
    notice.clear();
    return false;
}
} // namespace kvservice
