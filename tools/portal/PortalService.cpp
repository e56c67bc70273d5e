/*
 * Answers the portal's read-only routes and dispatches the changing ones to the methods that
 * change state. The constructor creates an account for each world person who has a card. handle()
 * wraps route() so that any exception becomes a plain-text error reply. route() rejects unknown
 * routes and wrong methods, resolves the named account in owner or banner form, and calls the
 * route's method. The copy routes look a copy up by registered name and serve it only to its
 * holder, in the store that was asked for.
 */
#include "tools/portal/PortalService.h"

#include "tools/portal/UpperCase.h"

#include "model/base/Banner.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "tools/portal/CopyViews.h"
#include "tools/portal/CsrSigner.h"
#include "tools/portal/DirectoryText.h"
#include "tools/portal/PortalError.h"
#include "tools/portal/VerificationPage.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <algorithm>
#include <cctype>

namespace kvportal
{
namespace
{
// An owner path names the account by its dotted user id, optionally after the banner's prefix and '~'.
const char* const ownerIdPattern = "^(?:([0-9A-Fa-f]{4}:[0-9A-Fa-f]{4})~)?(\\d{1,3}(?:\\.\\d{1,3}){4})$";

// Content type of the text replies and of every error reply from handle().
const char* const textType = "text/plain; charset=utf-8";

// A 200 text reply. certificate() and verification() overwrite the content type afterwards.
PortalReply text(std::string body)
{
    PortalReply reply;
    reply.body = std::move(body);
    reply.contentType = textType;
    return reply;
}

PortalReply items(std::string body)
{
    PortalReply reply;
    reply.body = std::move(body);
    return reply;
}

// The numeric userId comes from the parsed banner. normalizedId is the normalized banner text that
// token() compares with a certificate's common name.
Account accountOfPerson(const WorldPerson& person)
{
    Account account;
    kvutils::Banner banner;
    banner.assign(person.bannerBytes);
    account.userId = banner.getUserId();
    account.personId = person.id;
    account.bannerBytes = person.bannerBytes;
    account.bannerText = person.bannerText();
    account.dottedId = kvutils::toUtf8(kvutils::bannerUserIdText(person.bannerBytes));
    account.normalizedId = kvutils::toUtf8(kvutils::normalizeUserId(kvutils::fromUtf8(account.bannerText)));
    account.publicKeyPem = person.publicKeyPem;
    account.certificateDer = person.certificateDer;
    return account;
}
} // namespace

// inspector is built from worldData.groups. This works only because worldData is declared before
// inspector and so has already been moved in; reordering the members would give it a moved-from
// world.
PortalService::PortalService(World world, bool verifySignatures)
    : worldData(std::move(world)), verifying(verifySignatures), inspector(worldData.groups, verifySignatures)
{
    for (const WorldPerson& person : worldData.persons)
    {
        if (person.card)
        {
            const Account account = accountOfPerson(person);
            portal.accounts.emplace(account.userId, account);
        }
    }
}

// Every error reply keeps changed false. Non-portal exceptions become a 500 with a cleaned
// "internal failure" text.
PortalReply PortalService::handle(const RouteMatch& match, const std::string& body)
{
    try
    {
        return route(match, body);
    }
    catch (const PortalError& error)
    {
        PortalReply reply;
        reply.status = error.status();
        reply.body = error.what();
        reply.contentType = textType;
        return reply;
    }
    catch (const std::exception& error)
    {
        PortalReply reply;
        reply.status = 500;
        reply.body = PortalError::cleanReason(std::string("internal failure: ") + error.what());
        reply.contentType = textType;
        return reply;
    }
}

PortalReply PortalService::route(const RouteMatch& match, const std::string& body)
{
    // The route is checked before the method, so a wrong method on an unknown path is still a 404.
    // The 405 reason quotes match.method.
    if (match.route == Route::Unknown)
        throw PortalError(404, "no such route");
    if (!match.methodAllowed)
        throw PortalError(405, "this path takes " + match.method);
    // Store, answer and archive routes name the account in owner form; Transmit and Signature name
    // it by banner text. The account is resolved before the route's own checks, so an unknown
    // account is a 404 whatever the body holds.
    switch (match.route)
    {
    case Route::StoreList:
        return listStore(ownerAccount(match.account), match.store);
    case Route::StoreSummary:
        return summarizeStore(ownerAccount(match.account), match.store);
    case Route::StoreExists:
        return copyExists(ownerAccount(match.account), match.store, match.name);
    case Route::StoreTrailer:
        return trailer(ownerAccount(match.account), match.store, match.name);
    case Route::StoreDocument:
        return document(ownerAccount(match.account), match.store, match.name);
    case Route::StoreToken:
        return token(ownerAccount(match.account), match.store, match.name, body);
    case Route::IncomingAccept:
    case Route::IncomingRefuse:
        return answer(ownerAccount(match.account), match.route == Route::IncomingAccept, body);
    case Route::ArchiveOrder:
        return archive(ownerAccount(match.account), match.name);
    case Route::Transmit:
        return transmit(bannerAccount(match.account), match.preSubmission, body);
    case Route::Signature:
        return signature(bannerAccount(match.account), match.name, body);
    case Route::Directory:
        return directory(match.community);
    case Route::Csr:
        return certificate(body);
    case Route::Verify:
        return verification(match.documentId, match.signerBanner);
    default:
        throw PortalError(404, "no such route");
    }
}

// An empty account text gives 0, and a lookup's 404 is caught and also turned into 0, so this
// throws no PortalError.
std::uint64_t PortalService::accountOf(const RouteMatch& match) const
{
    if (match.account.empty())
        return 0;
    try
    {
        return match.accountIsBanner ? bannerAccount(match.account).userId : ownerAccount(match.account).userId;
    }
    catch (const PortalError&)
    {
        return 0;
    }
}

const Account& PortalService::ownerAccount(const std::string& userId) const
{
    boost::xpressive::smatch parts;
    // The pattern takes an optional prefix of four hex digits, a colon, four hex digits and '~',
    // followed by five dot-separated groups of one to three digits. Both 'ABCD:0001~1.2.3.4.5' and
    // '1.2.3.4.5' match.
    if (boost::xpressive::regex_match(userId, parts, kvutils::compiledRegex(ownerIdPattern)))
    {
        const std::string dotted = parts[2].str();
        // This is a linear scan. When a prefix is given, its upper-cased form must equal the first
        // nine characters of the banner text, which is the prefix's length with the colon. Without
        // a prefix, the first account with that dotted id is returned.
        for (const auto& entry : portal.accounts)
        {
            const Account& account = entry.second;
            // Compared as text: the parser folds out-of-range numbers onto other ids.
            if (account.dottedId == dotted &&
                (!parts[1].matched || upperCase(parts[1].str()) == account.bannerText.substr(0, 9)))
                return account;
        }
    }
    throw PortalError(404, "unknown account " + userId);
}

const Account& PortalService::bannerAccount(const std::string& bannerText) const
{
    kvutils::Banner banner;
    // Only a banner text that parses to exactly Banner::byteCount bytes is looked up. Any other
    // parse is treated as unknown.
    if (kvutils::parseBannerText(banner.data(), bannerText) == static_cast<int>(kvutils::Banner::byteCount))
    {
        if (const Account* account = portal.accountByBanner(banner.toBytes()))
            return *account;
    }
    throw PortalError(404, "unknown account " + bannerText);
}

PortalReply PortalService::listStore(const Account& account, int store) const
{
    // The header counts the store's documents and uses the singular for exactly one. One listing
    // line per copy follows.
    const auto contents = portal.storeContents(account.userId, store);
    std::string body = "# store " + std::to_string(store) + " of " + account.dottedId + ": " +
                       std::to_string(contents.size()) + (contents.size() == 1 ? " document\n" : " documents\n");
    for (const auto& entry : contents)
        body += listingLine(*entry.first, *entry.second);
    return text(body);
}

PortalReply PortalService::summarizeStore(const Account& account, int store) const
{
    kvutils::GeoDateTime now;
    now.setNow();
    return text("*.*," + std::to_string(portal.storeContents(account.userId, store).size()) + "," + now.formatIso() +
                "\n");
}

PortalReply PortalService::copyExists(const Account& account, int store, const std::string& name) const
{
    const auto found = portal.copy(name);
    // A copy held by another account, or lying in another store, gets the same 404 as a missing
    // one. The trailer and document routes repeat this check.
    if (found.second == nullptr || found.second->holder != account.userId || found.second->store != store)
        throw PortalError(404, "no document " + name + " in store " + std::to_string(store));
    return text(listingLine(*found.first, *found.second));
}

PortalReply PortalService::trailer(const Account& account, int store, const std::string& name) const
{
    const auto found = portal.copy(name);
    if (found.second == nullptr || found.second->holder != account.userId || found.second->store != store)
        throw PortalError(404, "no document " + name + " in store " + std::to_string(store));
    return items(registryView(*found.first, *found.second));
}

PortalReply PortalService::document(const Account& account, int store, const std::string& name) const
{
    // Store 0 is refused before any lookup: the full copy is served only once acceptance has moved
    // it out.
    if (store == incomingStore)
        throw PortalError(404, "a copy in store 0 must be accepted first: " + name);
    const auto found = portal.copy(name);
    if (found.second == nullptr || found.second->holder != account.userId || found.second->store != store)
        throw PortalError(404, "no document " + name + " in store " + std::to_string(store));
    return items(fullCopy(*found.first, *found.second));
}

PortalReply PortalService::directory(const std::string& community) const
{
    if (community != "*" && community != worldData.community)
        throw PortalError(404, "unknown community " + community);
    return text(directoryText(worldData));
}

PortalReply PortalService::certificate(const std::string& request) const
{
    // Requests are signed with the first authentication group; a world with no groups is a 500.
    if (worldData.groups.empty())
        throw PortalError(500, "the world has no authentication group");
    PortalReply reply = text(signCertificateRequest(request, worldData.groups.front()));
    reply.contentType = "application/x-pem-file";
    return reply;
}

PortalReply PortalService::verification(const std::string& documentId, const std::string& signerBanner) const
{
    const std::string partitionPrefix = worldData.partition + ".";
    // The id must start with the partition and a dot. With partition 'P', 'P.NAME' looks up copy
    // 'NAME'; a shorter id simply fails the compare.
    if (documentId.compare(0, partitionPrefix.size(), partitionPrefix) != 0)
        throw PortalError(404, "no document " + documentId);
    const auto found = portal.copy(documentId.substr(partitionPrefix.size()));
    if (found.first == nullptr)
        throw PortalError(404, "no document " + documentId);
    kvutils::Banner banner;
    // The signer must parse to a full banner. The page is then built from the document and those
    // banner bytes and served as HTML.
    if (kvutils::parseBannerText(banner.data(), signerBanner) != static_cast<int>(kvutils::Banner::byteCount))
        throw PortalError(404, "no such signer " + signerBanner);
    PortalReply reply = text(verificationPage(*found.first, banner.toBytes()));
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

std::string PortalService::journalOf(const std::string& submissionUid) const
{
    const RegisteredDocument* found = portal.document(submissionUid);
    return found == nullptr ? std::string() : found->journal;
}
} // namespace kvportal
