#pragma once

// The portal emulator as the tests start it: the document model it serves with
// installed first, the world loaded, listening on 127.0.0.1 at an ephemeral
// port unless the options name one.

#include "tools/portal/DocumentModel.h"
#include "tools/portal/EmulatorOptions.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tarniltest
{
/** The emulator serving the world; a failure of the test when it does not listen. */
inline std::unique_ptr<kvportal::PortalEmulator> startedEmulator(kvportal::World world,
                                                                 const kvportal::EmulatorOptions& options = {})
{
    kvportal::installDocumentModel();
    auto portal = std::make_unique<kvportal::PortalEmulator>(options);
    portal->loadWorld(std::move(world));
    if (portal->start() <= 0)
        ADD_FAILURE() << "the portal emulator does not listen";
    return portal;
}
} // namespace tarniltest
