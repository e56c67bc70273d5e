#pragma once

#include "tools/portal/RobotActions.h"
#include "tools/portal/World.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvportal
{
/**
    Acts for the world's robots (persons flagged robot) against a running
    emulator: a step after a copy reaches the robot's store 0 it accepts
    it; a step later it fetches and opens the copy (the key delivery marks
    it opened); a step later, when the key came with an invitation, it
    signs. Steps are 3 s by default. A step that fails ends the robot's
    work on that copy; the failure goes to the standard error.
*/
class RobotRunner
{
public:
    RobotRunner(const World& world, std::unique_ptr<RobotActions> actions,
                std::chrono::milliseconds step = std::chrono::milliseconds(3000));
    ~RobotRunner();

    RobotRunner(const RobotRunner&) = delete;
    RobotRunner& operator=(const RobotRunner&) = delete;

    void start();
    void stop();

    /** Copies the robots are done with (accepted, opened, and signed when invited). */
    int finishedCount() const;

private:
    enum class Phase
    {
        seen,
        accepted,
        opened,
        done
    };

    struct Progress
    {
        Phase phase = Phase::seen;
        std::chrono::steady_clock::time_point since;
    };

    void run();
    void actFor(const WorldPerson& robot);
    Phase advance(const WorldPerson& robot, const std::string& name, Phase phase);

    const World& world;
    std::unique_ptr<RobotActions> actions;
    const std::chrono::milliseconds step;
    std::map<std::string, Progress> progressByCopy;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int finished = 0;
    std::thread thread;
};
} // namespace kvportal
