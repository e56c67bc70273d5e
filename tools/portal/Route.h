#pragma once

#include <string>

namespace kvportal
{
/** The portal's routes, by the ids that fault rules and the request log use. */
enum class Route
{
    Any,
    Unknown,
    StoreList,
    StoreSummary,
    StoreExists,
    StoreTrailer,
    StoreDocument,
    StoreToken,
    IncomingAccept,
    IncomingRefuse,
    ArchiveOrder,
    Transmit,
    Signature,
    Directory,
    Csr,
    Verify
};

/** "store.list", "transmit", ...; "*" for Any and "unknown" for a path that names no route. */
const char* routeId(Route route);

/** The route of an id; false for a text that names none. */
bool routeFromId(const std::string& id, Route& route);

/**
    What a request path (below the prefix, already percent-decoded) names:
    the route, the method it takes, and the values of its placeholders as
    they stand in the path. A path that names no route has Route::Unknown.
*/
struct RouteMatch
{
    Route route = Route::Unknown;
    /** "GET" or "PUT"; a known path asked with another method gets 405. */
    std::string method;
    bool methodAllowed = false;
    /** 0, 1 or 3 on store routes, else -1. */
    int store = -1;
    /** The user id of an owner path, or the banner text of a uid path, as sent. */
    std::string account;
    bool accountIsBanner = false;
    /** A registered name, or "*.*" on the summary route. */
    std::string name;
    std::string preSubmission;
    std::string community;
    std::string csrText;
    std::string csrNumber;
    std::string documentId;
    std::string signerBanner;
};

/** Matches a decoded path below the prefix ("/account/owner/8.0.0.0.2/store/1/list"). */
RouteMatch matchRoute(const std::string& method, const std::string& path);
} // namespace kvportal
