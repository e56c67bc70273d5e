#include "app/control/AppController.h"

#include "app/control/common/DispatchRules.h"
#include "app/control/common/ShownCause.h"

#include <exception>
#include <functional>
#include <utility>

namespace
{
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
                                               TRANS("Unknown exception"), TRANS("OK"));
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
    operations.run([this, message] { runReporting([this, &message] { dispatch(message); }); }, isQuitMessage(message));
}

void AppController::dropFile(const juce::String& path)
{
    operations.run(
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
                        contentFiles.importFile(path);
                });
        },
        false);
}

void AppController::requestQuit()
{
    operations.quit();
}

void AppController::endProgram()
{
    // The window goes at once, so the user sees the program closing while the work stops and the services end.
    if (views.mainWindow != nullptr)
    {
        views.mainWindow->setVisible(false);
        // Asking the display something sends it the hiding now rather than at the loop's next turn.
        juce::ignoreUnused(juce::Desktop::getMousePosition());
    }
    stopCardCheck();
    // The work stops while the views it reports to still exist.
    stopBackgroundWork();
    followUp.tellAtQuit();
    if (quitRequest)
        quitRequest();
}
