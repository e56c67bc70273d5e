#include "app/control/common/PortalCallWindow.h"

#include "app/followup/PortalOutcome.h"
#include "services/comms/RequestStopScope.h"
#include "views/look/ProgramDialogs.h"

#include <cxxabi.h>

namespace
{
// A stopped request ends at once; the bound only covers a call that hangs elsewhere.
const int cancelWaitMilliseconds = 30000;
} // namespace

PortalCallWindow::PortalCallWindow(const juce::String& title, const std::function<void()>& portalCall)
    : juce::ThreadWithProgressWindow(title, true, true, cancelWaitMilliseconds, TRANS("Cancel"),
                                     programdialogs::mainWindow()),
      call(portalCall)
{
    setProgress(-1.0); // an endless bar: the portal gives no progress
    // Cancel stops the waiting, not what the portal already received: its tooltip says so.
    if (auto* window = getAlertWindow())
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
                button->setTooltip(portaloutcome::cancelTooltip());
    addListener(this);
}

PortalCallWindow::~PortalCallWindow()
{
    removeListener(this);
}

void PortalCallWindow::exitSignalSent()
{
    stopBell->ring();
}

void PortalCallWindow::run()
{
    const kvcomm::RequestStopScope stopOnCancel([this] { return threadShouldExit(); }, stopBell);
    try
    {
        call();
    }
    catch (const abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        // Handed to the message thread, which throws it again.
        failure = std::current_exception();
    }
}

void PortalCallWindow::run(const juce::String& title, const std::function<void()>& call)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || !messageManager->isThisTheMessageThread())
    {
        call();
        return;
    }
    PortalCallWindow window(title, call);
    const bool finished = window.runThread();
    if (!finished)
        throw Cancelled();
    if (window.failure)
        std::rethrow_exception(window.failure);
}
