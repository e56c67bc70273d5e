/*
 * Carries out a robot's steps through the program's services; each call builds the store or signer
 * it needs over the robot's software holder. Holders are made on first use for each robot id and
 * then kept, so all calls for one robot share one holder. For a given copy, open must come before
 * sign. open keeps the opened copy under the robot id and the copy name, and sign takes it from
 * there and forgets it.
 */
#include "tools/portal/services/ServiceRobotActions.h"

#include "model/base/Utf8Codec.h"
#include "model/document/SecretBytes.h"
#include "services/comms/CommsManager.h"
#include "services/signer/SignerSupportService.h"
#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"
#include "tools/portal/SoftwareHolder.h"

#include <stdexcept>

namespace kvportal
{
/** An opened copy waiting for its signature: the document with its key, and the plain content (wiped). */
struct ServiceRobotActions::Opened
{
    std::string document;
    kvdoc::SecretBytes content;
};

ServiceRobotActions::ServiceRobotActions(const World& robotsWorld, std::shared_ptr<kvcomm::CommsManager> comms)
    : world(robotsWorld), commsManager(std::move(comms))
{
}

ServiceRobotActions::~ServiceRobotActions() = default;

std::shared_ptr<SoftwareHolder> ServiceRobotActions::holderOf(const WorldPerson& robot)
{
    auto& holder = holders[robot.id];
    if (!holder)
        holder = std::make_shared<SoftwareHolder>(world, robot.id);
    return holder;
}

std::vector<std::string> ServiceRobotActions::incomingNames(const WorldPerson& robot)
{
    kvservice::IncomingDocumentStore incoming(holderOf(robot), commsManager);
    std::vector<std::string> names;
    for (const kvinterfaces::FileProperties& listed : incoming.listDocuments())
        names.push_back(kvutils::toUtf8(listed.getName()));
    return names;
}

void ServiceRobotActions::accept(const WorldPerson& robot, const std::string& name)
{
    kvservice::IncomingDocumentStore incoming(holderOf(robot), commsManager);
    incoming.acceptDocument(ModelRobotActions::answer("ACCEPT", name));
}

// The other three flags and the token text from openDocument are not used here. When the robot is
// not invited, the opened copy is dropped and false is returned, so a later sign for that copy
// throws.
bool ServiceRobotActions::open(const WorldPerson& robot, const std::string& name)
{
    const auto holder = holderOf(robot);
    kvservice::AvailableDocumentStore available(holder, commsManager);
    kvservice::SignerSupportService signer(holder, commsManager);
    auto copy = std::make_unique<Opened>();
    bool tokenFetched = false;
    bool invited = false;
    bool lastSignatory = false;
    bool preparing = false;
    std::u16string tokenText;
    copy->document = signer.openDocument(available.getDocument(kvutils::fromUtf8(name)), copy->content.bytes(),
                                         tokenFetched, invited, lastSignatory, preparing, tokenText);
    if (invited)
        opened[robot.id + "/" + name] = std::move(copy);
    return invited;
}

// Signing erases the entry, so signing the same copy twice without a new open throws the second
// time.
void ServiceRobotActions::sign(const WorldPerson& robot, const std::string& name)
{
    const auto found = opened.find(robot.id + "/" + name);
    if (found == opened.end())
        throw std::runtime_error("copy " + name + " was not opened");
    kvservice::SignerSupportService signer(holderOf(robot), commsManager);
    bool changed = false;
    signer.signMainDocument(found->second->document, found->second->content.bytes(), u"consent on content", 0, changed,
                            u"", u"", u"", u"");
    opened.erase(found);
}
} // namespace kvportal
