#include "app/control/AppController.h"

#include "app/control/DispatchRules.h"
#include "app/control/ShownCause.h"

#include <exception>
#include <functional>
#include <utility>

namespace
{
const int cancelTickMilliseconds = 50;

/** Dismisses every dialog and progress window as it appears, so that the operation under them unwinds. */
class OperationCanceller : public juce::Timer
{
public:
    OperationCanceller()
    {
        timerCallback();
        startTimer(cancelTickMilliseconds);
    }
    ~OperationCanceller() override { stopTimer(); }

    void timerCallback() override
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    }
};

/** Nothing may leave a framework callback: what escaped the step is told and the program goes on. */
void runReporting(const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const std::exception& failure)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                               showncause::of(failure), TRANS("OK"));
    }
    catch (...)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                               "Unknown exception", TRANS("OK"));
    }
}

bool isQuitMessage(const juce::String& message)
{
    const auto parsed = dispatchrules::parseMessage(message);
    return parsed.key == dispatchrules::MessageKey::click && parsed.value == "av_Exit";
}
} // namespace

void AppController::actionListenerCallback(const juce::String& message)
{
    const bool quit = isQuitMessage(message);
    runOrHold(
        [this, message, quit]
        {
            // What the given-up operation still shows goes; the quit's own question is the holder's to answer.
            if (quit && operationCanceller != nullptr)
            {
                operationCanceller->timerCallback();
                operationCanceller.reset();
            }
            runReporting([this, &message] { dispatch(message); });
        },
        quit);
}

void AppController::dropFile(const juce::String& path)
{
    runOrHold(
        [this, path]
        {
            runReporting(
                [this, &path]
                {
                    if (!mayReplaceDocument())
                        return;
                    stopBackgroundWork();
                    if (path.toUpperCase().endsWith(".KVX"))
                        loadDocumentFile(path);
                    else
                        importContentFile(path);
                });
        },
        false);
}

void AppController::runOrHold(std::function<void()> step, bool quit)
{
    if (operationDepth > 0)
    {
        // A message handed over by a dialog's loop would change the document under the operation that waits.
        heldSteps.push_back(std::move(step));
        if (quit)
            cancelRunningOperation();
        return;
    }
    {
        const juce::ScopedValueSetter<int> running(operationDepth, operationDepth + 1);
        step();
    }
    runHeldSteps();
}

void AppController::runHeldSteps()
{
    while (operationDepth == 0)
    {
        if (quitPending)
        {
            heldSteps.clear();
            quitNow();
            return;
        }
        if (heldSteps.empty())
            break;
        auto next = std::move(heldSteps.front());
        heldSteps.pop_front();
        const juce::ScopedValueSetter<int> running(operationDepth, 1);
        next();
    }
    if (heldSteps.empty())
        operationCanceller.reset();
}

void AppController::cancelRunningOperation()
{
    if (operationCanceller == nullptr)
        operationCanceller = std::make_unique<OperationCanceller>();
}

void AppController::requestQuit()
{
    if (operationDepth > 0)
    {
        // Ending the message loop under a nested one would leave that loop spinning: the operation ends first.
        quitPending = true;
        cancelRunningOperation();
        return;
    }
    quitNow();
}

void AppController::quitNow()
{
    quitPending = false;
    if (operationCanceller != nullptr)
        operationCanceller->timerCallback();
    operationCanceller.reset();
    // The closing is an operation too: what comes during its alert is held and dropped, and a quit among it only
    // dismisses the alert instead of starting a second closing inside the first.
    const juce::ScopedValueSetter<int> closing(operationDepth, operationDepth + 1);
    // The window goes at once, so the user sees the program closing while the work stops and the services end.
    if (mainWindow != nullptr)
    {
        mainWindow->setVisible(false);
        // Asking the display something sends it the hiding now rather than at the loop's next turn.
        juce::ignoreUnused(juce::Desktop::getMousePosition());
    }
    // The work stops while the views it reports to still exist.
    stopBackgroundWork();
    tellMissingRegistrations();
    heldSteps.clear();
    quitPending = false;
    operationCanceller.reset();
    if (quitRequest)
        quitRequest();
}
