#pragma once

// The portal emulator on a port of its own, able to hold every request until
// released: a controller made for its address reaches it as the program
// reaches the real portal.

#include "tests/gui/GuiTestSupport.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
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

class HeldPortal
{
public:
    HeldPortal()
    {
        kvportal::installDocumentModel();
        kvportal::EmulatorOptions options;
        options.port = 0;
        portal = std::make_unique<kvportal::PortalEmulator>(options);
        portal->loadWorld(world);
        portal->start();
    }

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
