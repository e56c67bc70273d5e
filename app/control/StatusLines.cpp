#include "app/control/StatusLines.h"

namespace statuslines
{
juce::String incomingCount(int count)
{
    if (count == 1)
        return TRANS(" - you have 1 new/incoming document");
    return TRANS(" - you have %d new/incoming documents").replace("%d", juce::String(count));
}
} // namespace statuslines
