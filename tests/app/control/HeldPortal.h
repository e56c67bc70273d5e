#pragma once

// The portal emulator on the program's built-in address, able to hold every
// request until released: the controller's services reach it as they reach
// the real portal.

#include "tests/gui/GuiTestSupport.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace controllertest
{
class HeldPortal
{
public:
    HeldPortal()
    {
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        kvportal::installDocumentModel();
        // Other tests may hold the built-in port for a while: wait for it (the cap only ends a hung run).
        guitest::pumpMessagesUntil([this] { return tryToStart(); }, 300000);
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

private:
    bool tryToStart()
    {
        kvportal::EmulatorOptions options;
        options.port = kvportal::EmulatorOptions::defaultPort;
        auto candidate = std::make_unique<kvportal::PortalEmulator>(options);
        candidate->loadWorld(world);
        try
        {
            candidate->start();
        }
        catch (const kvportal::PortInUseError&)
        {
            guitest::pumpMessages(100);
            return false;
        }
        portal = std::move(candidate);
        return true;
    }

    kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    std::unique_ptr<kvportal::PortalEmulator> portal;
};
} // namespace controllertest
