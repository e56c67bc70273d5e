#pragma once

#include "tools/portal/PortalReply.h"
#include "tools/portal/PortalState.h"
#include "tools/portal/Route.h"

#include <string>

namespace kvportal
{
/**
    Changes a real reply as a "transform" fault asks (the transform texts are
    listed at FaultAction::transform). Item transforms reread the reply as
    a sequence of items and write it again; listing transforms change the
    listing lines, never the comment line. A transform that does not fit
    the reply (no such item, no listing line, unknown copy) leaves it as it
    is. Reads the state for swap-copy: call it under the state lock.
*/
void transformReply(const std::string& spec, const RouteMatch& route, const PortalState& state, PortalReply& reply);
} // namespace kvportal
