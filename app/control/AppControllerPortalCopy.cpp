#include "app/control/AppController.h"

#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"

juce::String AppController::registeredNameOfShown() const
{
    const auto copy = document.copy();
    if (copy == nullptr || copy->getSubmissionId().empty())
        return {};
    const auto name = portaloutcome::registeredName(*copy);
    // Only a registered copy has the portal's name, of 22 characters.
    return name.length() == 22 ? name : juce::String();
}
