#include "app/control/AppController.h"

#include "app/control/PortalCallWindow.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "services/interfaces/IAvailableDocumentStore.h"

#include <exception>

bool AppController::portalHoldsAcceptance(const juce::String& uid)
{
    bool held = false;
    try
    {
        PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                              [&] { held = availableStore->documentExists(widetext::toWide(uid)); });
    }
    catch (const std::exception&)
    {
        // Unknown: the listing that resumes shows what store 0 still offers.
        return false;
    }
    return held;
}

void AppController::resumeIncomingChoice()
{
    if (!incomingDocuments.isEmpty())
        offerIncomingChoice();
    // The listing was stopped for the answer; it now shows what the portal holds.
    startIncomingTimer();
}
