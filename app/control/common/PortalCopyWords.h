#pragma once

#include "app/control/gate/PortalCopyGate.h"

#include <juce_core/juce_core.h>

/** The holder's words for a portal copy that was not taken: one line, without its time stamp. */
namespace portalcopywords
{
/** Why the gate refused the copy: what it would have taken or changed. */
juce::String refusal(const PortalCopyGate::Verdict& verdict);
/** The copy and the document cannot be ordered: undecidable, else two different documents. */
juce::String unordered(bool undecidable);
} // namespace portalcopywords
