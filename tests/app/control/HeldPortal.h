#pragma once

// The portal emulator on a port of its own, able to hold every request until
// released: a controller made for its address reaches it as the program
// reaches the real portal.

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace controllertest
{
/** Every request of the route meets the action until the portal's faults are cleared. */
inline void faultEveryRequest(kvportal::PortalEmulator& portal, kvportal::Route route, kvportal::FaultAction action)
{
    kvportal::FaultRule rule;
    rule.route = route;
    rule.times = -1;
    rule.action = std::move(action);
    portal.addFault(rule);
}

/**
    Ends a hung test: after the cap it lets every held request go, from a thread of its own, since a loop that
    waits on the portal on the message thread would never run a timer.
*/
class HeldRequestWatchdog
{
public:
    HeldRequestWatchdog(kvportal::PortalEmulator& portal, int cap)
        : thread(
              [this, &portal, cap]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!woken.wait_for(lock, std::chrono::milliseconds(cap), [this] { return finished; }))
                      portal.releaseHeld();
              })
    {
    }

    ~HeldRequestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool finished = false;
    std::thread thread;
};

/** Every request of the route waits until released, the portal having carried it out first when phase is after. */
inline void holdEveryRequest(kvportal::PortalEmulator& portal, kvportal::Route route, kvportal::FaultPhase phase)
{
    kvportal::FaultRule rule;
    rule.route = route;
    rule.times = -1;
    rule.phase = phase;
    rule.action = kvportal::FaultAction::hold();
    portal.addFault(rule);
}

class HeldPortal
{
public:
    HeldPortal() : portal(tarniltest::startedEmulator(world)) {}

    ~HeldPortal()
    {
        if (portal != nullptr)
            portal->stop();
    }

    bool running() const { return portal != nullptr && portal->running(); }

    /** From now on every request waits until released. */
    void holdEveryRequest()
    {
        kvportal::FaultRule rule;
        rule.route = kvportal::Route::Any;
        rule.times = -1;
        rule.action = kvportal::FaultAction::hold();
        portal->addFault(rule);
    }

    void releaseAll()
    {
        portal->clearFaults();
        portal->releaseHeld();
    }

    int heldCount() const { return portal->heldCount(); }
    kvportal::PortalEmulator& emulator() { return *portal; }
    /** The address a controller's service factory is aimed at. */
    std::string baseUrl() const { return portal->baseUrl(); }

private:
    kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    std::unique_ptr<kvportal::PortalEmulator> portal;
};
} // namespace controllertest
