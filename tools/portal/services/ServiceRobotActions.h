#pragma once

#include "tools/portal/RobotActions.h"

#include <map>
#include <memory>

namespace kvcomm
{
class CommsManager;
}

namespace kvportal
{
class SoftwareHolder;

/**
    The robot's steps made by the program's own services over the robot's
    software holder: the incoming store lists and accepts, the available
    store fetches the copy, the signer support service opens it (fetching
    the key) and signs it through the portal.
*/
class ServiceRobotActions : public RobotActions
{
public:
    ServiceRobotActions(const World& world, std::shared_ptr<kvcomm::CommsManager> commsManager);
    ~ServiceRobotActions() override;

    std::vector<std::string> incomingNames(const WorldPerson& robot) override;
    void accept(const WorldPerson& robot, const std::string& name) override;
    bool open(const WorldPerson& robot, const std::string& name) override;
    void sign(const WorldPerson& robot, const std::string& name) override;

private:
    struct Opened;

    std::shared_ptr<SoftwareHolder> holderOf(const WorldPerson& robot);

    const World& world;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::map<std::string, std::shared_ptr<SoftwareHolder>> holders;
    std::map<std::string, std::unique_ptr<Opened>> opened;
};
} // namespace kvportal
