/*
 * Turns a decoded request path and a method into a RouteMatch, and maps routes to and from their
 * text ids. matchRoute splits the path into segments, rejects any empty segment, and then tries
 * each path shape by segment count and literal segments, leaving Route::Unknown when none fits.
 * Store paths go through matchStoreRoute, which also fills in the store number. named records the
 * method a route expects and whether the request's method is accepted. Routes under account take
 * the account from the third segment.
 */
#include "tools/portal/Route.h"

#include <array>
#include <utility>
#include <vector>

namespace kvportal
{
namespace
{
// Each route has exactly one row. routeId and routeFromId scan this table in opposite directions,
// so a new Route needs a row here and a larger array size.
const std::array<std::pair<Route, const char*>, 16> routeIds { {
    { Route::Any, "*" },
    { Route::Unknown, "unknown" },
    { Route::StoreList, "store.list" },
    { Route::StoreSummary, "store.summary" },
    { Route::StoreExists, "store.exists" },
    { Route::StoreTrailer, "store.trailer" },
    { Route::StoreDocument, "store.document" },
    { Route::StoreToken, "store.token" },
    { Route::IncomingAccept, "incoming.accept" },
    { Route::IncomingRefuse, "incoming.refuse" },
    { Route::ArchiveOrder, "archive.order" },
    { Route::Transmit, "transmit" },
    { Route::Signature, "signature" },
    { Route::Directory, "directory" },
    { Route::Csr, "csr" },
    { Route::Verify, "verify" },
} };

// A path that does not start with '/' gives no segments. Otherwise every slash starts a new
// segment, so "/a//b/" gives a, empty, b, empty, and matchRoute then refuses it.
std::vector<std::string> splitSegments(const std::string& path)
{
    std::vector<std::string> segments;
    if (path.empty() || path[0] != '/')
        return segments;
    std::size_t start = 1;
    while (true)
    {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

bool isStoreNumber(const std::string& text)
{
    // Store numbers are single characters, which lets matchStoreRoute read the digit directly.
    return text == "0" || text == "1" || text == "3";
}

RouteMatch named(Route route, const char* method, const std::string& requestMethod)
{
    // The route is set whatever the method, so a wrong method still gives a known route, with
    // methodAllowed false.
    RouteMatch match;
    match.route = route;
    match.method = method;
    // HEAD is a GET without the body; the server treats it alike.
    match.methodAllowed = requestMethod == method || (match.method == "GET" && requestMethod == "HEAD");
    return match;
}

RouteMatch matchStoreRoute(const std::vector<std::string>& s, const std::string& method)
{
    // s = account owner UID store S ...
    RouteMatch match;
    // matchRoute calls this only with at least six segments, so s[4] and s[5] exist.
    if (!isStoreNumber(s[4]))
        return match;
    // Accept and refuse exist only on store 0; list works on any of the three stores.
    if (s.size() == 6 && s[5] == "list")
        match = named(Route::StoreList, "PUT", method);
    else if (s.size() == 6 && (s[5] == "accept" || s[5] == "refuse") && s[4] == "0")
        match = named(s[5] == "accept" ? Route::IncomingAccept : Route::IncomingRefuse, "PUT", method);
    else if (s.size() == 7 && s[5] == "tarnil")
    {
        // With seven segments the last one names the copy: "*.*" asks for the summary, and any
        // other name asks whether that copy exists.
        match = named(s[6] == "*.*" ? Route::StoreSummary : Route::StoreExists, "GET", method);
        match.name = s[6];
    }
    else if (s.size() == 8 && s[5] == "tarnil" && s[6] != "*.*")
    {
        // With eight segments the name may not be "*.*", and the last segment picks the trailer,
        // the document ("*") or the token.
        if (s[7] == "trailer")
            match = named(Route::StoreTrailer, "PUT", method);
        else if (s[7] == "*")
            match = named(Route::StoreDocument, "PUT", method);
        else if (s[7] == "token")
            match = named(Route::StoreToken, "PUT", method);
        else
            return match;
        match.name = s[6];
    }
    else
        return match;
    // Every match that reaches here passed isStoreNumber, so the character maps straight to its
    // digit: "3" gives 3.
    match.store = s[4][0] - '0';
    return match;
}
} // namespace

const char* routeId(Route route)
{
    for (const auto& entry : routeIds)
    {
        if (entry.first == route)
            return entry.second;
    }
    return "unknown";
}

bool routeFromId(const std::string& id, Route& route)
{
    for (const auto& entry : routeIds)
    {
        if (id == entry.second)
        {
            route = entry.first;
            return true;
        }
    }
    return false;
}

RouteMatch matchRoute(const std::string& method, const std::string& path)
{
    const std::vector<std::string> s = splitSegments(path);
    // An empty segment, from a doubled or trailing slash, makes the whole path unknown.
    for (const std::string& segment : s)
    {
        if (segment.empty())
            return RouteMatch();
    }
    RouteMatch match;
    // A store path that fits no store shape stays Unknown and gets no account.
    if (s.size() >= 6 && s[0] == "account" && s[1] == "owner" && s[3] == "store")
        match = matchStoreRoute(s, method);
    else if (s.size() == 7 && s[0] == "account" && s[1] == "owner" && s[3] == "tarnil" && s[5] == "archive" &&
             s[6] == "order")
    {
        match = named(Route::ArchiveOrder, "PUT", method);
        match.name = s[4];
    }
    else if (s.size() == 6 && s[0] == "account" && s[1] == "uid" && s[3] == "tarnil" && s[4] == "psid")
    {
        match = named(Route::Transmit, "PUT", method);
        match.preSubmission = s[5];
    }
    else if (s.size() == 6 && s[0] == "account" && s[1] == "uid" && s[3] == "tarnil" && s[5] == "signature")
    {
        match = named(Route::Signature, "PUT", method);
        match.name = s[4];
    }
    else if (s.size() == 3 && s[0] == "community" && s[2] == "directory")
    {
        match = named(Route::Directory, "GET", method);
        match.community = s[1];
        // Community, CSR and verify paths have no account segment, so they return before the
        // account is filled in.
        return match;
    }
    else if (s.size() == 4 && s[0] == "CA" && s[1] == "CSR")
    {
        match = named(Route::Csr, "PUT", method);
        match.csrText = s[2];
        match.csrNumber = s[3];
        return match;
    }
    else if (s.size() == 5 && s[0] == "D" && s[2] == "S" && s[4] == "V")
    {
        match = named(Route::Verify, "GET", method);
        match.documentId = s[1];
        match.signerBanner = s[3];
        return match;
    }
    // Every route still known here has owner or uid in s[1] and the account in s[2]. For
    // "/account/uid/B/tarnil/N/signature", account is B and accountIsBanner is true.
    if (match.route != Route::Unknown)
    {
        match.account = s[2];
        match.accountIsBanner = s[1] == "uid";
    }
    return match;
}
} // namespace kvportal
