/*
 * Drives each robot's copies through accept, open and sign on a background thread, moving a copy
 * by at most one phase per pass and waiting at least one step between phases. run wakes every
 * tick, walks the world's persons and calls actFor for each robot that has a card. actFor records
 * newly listed copies in progressByCopy and advances each due copy of that robot. Only the runner
 * thread touches progressByCopy, while stopping and finished are shared with callers and guarded
 * by mutex.
 */
#include "tools/portal/RobotRunner.h"

#include <cstdio>

namespace kvportal
{
namespace
{
// Pause between passes; notify_all in stop ends the wait early.
constexpr std::chrono::milliseconds tick(250);
} // namespace

RobotRunner::RobotRunner(const World& robotsWorld, std::unique_ptr<RobotActions> robotActions,
                         std::chrono::milliseconds robotStep)
    : world(robotsWorld), actions(std::move(robotActions)), step(robotStep)
{
}

RobotRunner::~RobotRunner()
{
    stop();
}

void RobotRunner::start()
{
    std::lock_guard<std::mutex> lock(mutex);
    // A second start while the thread runs does nothing.
    if (thread.joinable())
        return;
    // Cleared so the runner can be started again after a stop.
    stopping = false;
    thread = std::thread([this] { run(); });
}

void RobotRunner::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so that run's wait predicate sees it. The join comes after the lock
        // is released because run takes the same mutex.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

int RobotRunner::finishedCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
}

void RobotRunner::run()
{
    while (true)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Returns true only when stopping is set, which ends the thread; otherwise a tick has
            // passed and a new pass begins.
            if (wake.wait_for(lock, tick, [this] { return stopping; }))
                return;
        }
        for (const WorldPerson& person : world.persons)
        {
            // Only persons flagged robot that also have a card act.
            if (!person.robot || !person.card)
                continue;
            try
            {
                // Failures outside a single copy, such as a listing that throws, are logged, and
                // the robot is tried again on the next pass.
                actFor(person);
            }
            catch (const std::exception& error)
            {
                std::fprintf(stderr, "kavro-portal: robot %s: %s\n", person.id.c_str(), error.what());
            }
        }
    }
}

void RobotRunner::actFor(const WorldPerson& robot)
{
    for (const std::string& name : actions->incomingNames(robot))
    {
        // Keys join the robot id and the name, as in "r1/A1", so one map serves all robots. A copy
        // already known keeps its phase, and a copy that has left the listing is still followed.
        const std::string key = robot.id + "/" + name;
        if (progressByCopy.count(key) == 0)
            progressByCopy[key] = Progress { Phase::seen, std::chrono::steady_clock::now() };
    }
    const std::string prefix = robot.id + "/";
    for (auto& entry : progressByCopy)
    {
        Progress& progress = entry.second;
        // Skips other robots' keys, finished copies, and copies whose last change is younger than
        // step. With the 3 s default, a copy first seen at t=0 is accepted on the first pass after
        // t=3 s.
        if (entry.first.compare(0, prefix.size(), prefix) != 0 || progress.phase == Phase::done ||
            std::chrono::steady_clock::now() - progress.since < step)
            continue;
        const std::string name = entry.first.substr(prefix.size());
        try
        {
            progress.phase = advance(robot, name, progress.phase);
        }
        catch (const std::exception& error)
        {
            // A failed phase ends the work on that copy for good.
            progress.phase = Phase::done;
            std::fprintf(stderr, "kavro-portal: robot %s, copy %s: %s\n", robot.id.c_str(), name.c_str(), error.what());
        }
        // The timer restarts after every phase, so the next phase waits a full step.
        progress.since = std::chrono::steady_clock::now();
        // A copy reaches done only once and is skipped afterwards, so each copy is counted once.
        // The lock is needed because finishedCount reads from other threads.
        if (progress.phase == Phase::done)
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
        }
    }
}

RobotRunner::Phase RobotRunner::advance(const WorldPerson& robot, const std::string& name, Phase phase)
{
    switch (phase)
    {
    case Phase::seen:
        actions->accept(robot, name);
        return Phase::accepted;
    case Phase::accepted:
        // A copy whose key came without a Doc%Signature is finished once it is opened.
        return actions->open(robot, name) ? Phase::opened : Phase::done;
    case Phase::opened:
        actions->sign(robot, name);
        return Phase::done;
    default:
        return Phase::done;
    }
}
} // namespace kvportal
