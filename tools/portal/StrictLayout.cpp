#include "tools/portal/StrictLayout.h"

#include "tools/portal/ItemBytes.h"

#include <exception>

namespace kvportal
{
namespace
{
bool repliesWithItems(Route route)
{
    return route == Route::StoreToken || route == Route::Signature || route == Route::Transmit ||
           route == Route::StoreTrailer || route == Route::StoreDocument;
}

bool repliesWithText(Route route)
{
    return route == Route::StoreList || route == Route::StoreSummary || route == Route::StoreExists ||
           route == Route::Directory;
}

std::string withCrLf(const std::string& text)
{
    std::string laidOut;
    laidOut.reserve(text.size() + text.size() / 16);
    for (char character : text)
    {
        if (character == '\n')
            laidOut += '\r';
        laidOut += character;
    }
    return laidOut;
}
} // namespace

void layOutStrictly(Route route, PortalReply& reply)
{
    if (reply.status != 200 || reply.body.empty())
        return;
    if (repliesWithText(route))
    {
        reply.body = withCrLf(reply.body);
        return;
    }
    if (!repliesWithItems(route))
        return;
    try
    {
        std::string laidOut;
        for (const auto& item : readItemSequence(reply.body))
        {
            if (!laidOut.empty())
                laidOut += "\r\n|";
            laidOut += itemBytes(*item);
        }
        reply.body = laidOut + "\r\n";
    }
    catch (const std::exception&)
    {
        // A reply a fault made unreadable goes as it is.
    }
}

std::string rawPathOf(const std::string& target)
{
    return target.substr(0, target.find('?'));
}
} // namespace kvportal
