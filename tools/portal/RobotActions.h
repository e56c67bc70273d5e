#pragma once

#include "tools/portal/World.h"

#include <map>
#include <string>
#include <vector>

namespace kvportal
{
/** What a robot does with its copies; RobotRunner decides when. Each step throws when it fails. */
class RobotActions
{
public:
    virtual ~RobotActions() = default;

    /** The names in the robot's store 0. */
    virtual std::vector<std::string> incomingNames(const WorldPerson& robot) = 0;
    virtual void accept(const WorldPerson& robot, const std::string& name) = 0;
    /** Fetches the accepted copy and opens it (the key delivery marks it opened); true when invited to sign. */
    virtual bool open(const WorldPerson& robot, const std::string& name) = 0;
    /** Signs the opened copy through the portal. */
    virtual void sign(const WorldPerson& robot, const std::string& name) = 0;
};

/**
    The robot's steps made with the document model (HolderDocuments) and
    sent over HTTP to the emulator at baseUrl: what the robots use when the
    program's services are not at hand.
*/
class ModelRobotActions : public RobotActions
{
public:
    ModelRobotActions(const World& world, const std::string& baseUrl, const std::string& caFile = std::string());

    std::vector<std::string> incomingNames(const WorldPerson& robot) override;
    void accept(const WorldPerson& robot, const std::string& name) override;
    bool open(const WorldPerson& robot, const std::string& name) override;
    void sign(const WorldPerson& robot, const std::string& name) override;

    /** The names of a store listing, in order. */
    static std::vector<std::string> listedNames(const std::string& listing);
    /** The accept or refuse answer the program sends for a name. */
    static std::string answer(const std::string& verb, const std::string& name);

private:
    struct Opened
    {
        std::string copy;
        std::string token;
    };

    const World& world;
    std::string baseUrl;
    std::string caFile;
    std::map<std::string, Opened> opened;
};
} // namespace kvportal
