#include "services/stores/DeliveryNotice.h"

namespace kvservice
{
bool isDeliveryNotice(const std::string& trailer)
{
    static const std::string noticeHead = "{Doc%RegisteredDeliveryNotice";
    if (trailer.size() <= noticeHead.size())
        return false;
    const std::size_t brace = trailer.find('{');
    if (brace == std::string::npos || brace >= noticeHead.size())
        return false;
    return trailer.compare(brace, noticeHead.size(), noticeHead) == 0;
}
} // namespace kvservice
