/*
 * Carries out a robot's steps against the emulator over HTTP and builds the request bodies with
 * the document model. Each step opens a fresh PortalClient with the same base URL and CA file, and
 * throws when a reply is not 200. open keeps the fetched copy and its token in opened only when
 * the token text holds a Doc%Signature item. sign uses up that entry, so it needs an earlier open
 * of the same name that found one.
 */
#include "tools/portal/RobotActions.h"

#include "model/document/AcceptRefuseContainer.h"
#include "tools/portal/HolderDocuments.h"
#include "tools/portal/PortalClient.h"
#include "tools/portal/SoftwareHolder.h"

#include <stdexcept>

namespace kvportal
{
namespace
{
// Body sent with the listing and copy requests, which carry no data of their own.
const std::string placeholder = "A PLACEHOLDER THAT ONLY MAKES THIS REQUEST AN UPLOAD WITH NO DATA";

void require(const PortalClient::Reply& reply, const char* step)
{
    // Any status other than 200 throws, and the message carries the step name, the status and the
    // reply body.
    if (reply.status != 200)
        throw std::runtime_error(std::string(step) + " got HTTP " + std::to_string(reply.status) + " " + reply.body);
}
} // namespace

ModelRobotActions::ModelRobotActions(const World& robotsWorld, const std::string& portalBase,
                                     const std::string& caCertificate)
    : world(robotsWorld), baseUrl(portalBase), caFile(caCertificate)
{
}

// Splits on newlines, skips empty lines and lines starting with '#', and keeps each line up to its
// first comma. A last line without a newline still counts, so "# head\nA1,5\n\nB2" gives A1 and
// B2.
std::vector<std::string> ModelRobotActions::listedNames(const std::string& listing)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < listing.size())
    {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (!line.empty() && line[0] != '#')
            names.push_back(line.substr(0, line.find(',')));
        start = end + 1;
    }
    return names;
}

std::string ModelRobotActions::answer(const std::string& verb, const std::string& name)
{
    // The container holds the verb and a text that names the copy in square brackets between rule
    // lines, and its serialized bytes become the request body.
    const kvdoc::AcceptRefuseContainer container(verb, "____________\n[" + name + "] -----------\n_____________\n");
    std::string bytes;
    container.serialize(bytes);
    return bytes;
}

std::vector<std::string> ModelRobotActions::incomingNames(const WorldPerson& robot)
{
    PortalClient client(baseUrl, caFile);
    // Store 0 holds the incoming copies, and listedNames parses the listing's body.
    const PortalClient::Reply listing = client.request("/account/owner/" + robot.userId + "/store/0/list", placeholder);
    require(listing, "the listing");
    return listedNames(listing.body);
}

void ModelRobotActions::accept(const WorldPerson& robot, const std::string& name)
{
    PortalClient client(baseUrl, caFile);
    require(client.request("/account/owner/" + robot.userId + "/store/0/accept", answer("ACCEPT", name)), "accept");
}

bool ModelRobotActions::open(const WorldPerson& robot, const std::string& name)
{
    PortalClient client(baseUrl, caFile);
    SoftwareHolder holder(world, robot.id);
    // Accepted copies are fetched from store 1 under their registered name.
    const std::string base = "/account/owner/" + robot.userId + "/store/1/tarnil/" + name;
    const PortalClient::Reply copy = client.request(base + "/*", placeholder);
    require(copy, "the copy");
    // The key request sends the holder's user certificate as its body, and the reply is the token
    // that openRegisteredCopy uses together with the copy.
    const PortalClient::Reply token = client.request(base + "/token", holder.getUserCertificate());
    require(token, "the key");
    HolderDocuments documents(holder);
    documents.openRegisteredCopy(copy.body, token.body);
    const bool invited = token.body.find("{Doc%Signature") != std::string::npos;
    if (invited)
        opened[name] = Opened { copy.body, token.body };
    return invited;
}

void ModelRobotActions::sign(const WorldPerson& robot, const std::string& name)
{
    const auto found = opened.find(name);
    if (found == opened.end())
        throw std::runtime_error("copy " + name + " was not opened");
    SoftwareHolder holder(world, robot.id);
    HolderDocuments documents(holder);
    const std::string signature = documents.signRemotely(found->second.copy, found->second.token, "consent on content");
    // The entry is removed before the upload, so a second sign for the same name throws even when
    // this upload failed.
    opened.erase(found);
    PortalClient client(baseUrl, caFile);
    // Unlike the owner paths, the signature route names the account by the robot's banner text.
    require(client.request("/account/uid/" + robot.bannerText() + "/tarnil/" + name + "/signature", signature),
            "the signature");
}
} // namespace kvportal
