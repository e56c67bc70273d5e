#pragma once

#include "app/control/common/ViewCalls.h"

namespace startbuttons
{
/** The Signatures tab's Create and Load buttons with their tips; Load is always enabled. */
viewcalls::Buttons createAndLoad(int createState);
} // namespace startbuttons
