#include "app/application/SingleInstance.h"
#include "app/application/StartOrder.h"
#include "app/application/TarnilToolApplication.h"
#include "model/base/CoreDumps.h"

#include <climits>
#include <unistd.h>

namespace
{
std::unique_ptr<singleinstance::InstanceServer> instanceServer;
juce::String startRefusal;
std::unique_ptr<startorder::StartOrder> start;

juce::JUCEApplicationBase* createApplication()
{
    return new TarnilToolApplication(std::move(instanceServer), startRefusal, std::move(start));
}
} // namespace

int main(int argc, char* argv[])
{
    kvutils::forbidCoreDumps();
    // The line is handed over as the bytes the system gave: a file name need not be UTF-8.
    char workingFolder[PATH_MAX] = {};
    const auto line = singleinstance::lineForRunningInstance(
        singleinstance::commandLineBytesOf(argc, argv),
        ::getcwd(workingFolder, sizeof workingFolder) != nullptr ? workingFolder : "");
    auto claim = singleinstance::claim(singleinstance::runtimeFolder(), line);
    if (claim.outcome == singleinstance::Outcome::handedOver)
        return 0;
    if (claim.outcome == singleinstance::Outcome::handOverFailed)
        startRefusal = "Tarnil is already running but did not take this start's command line:\n" +
                       singleinstance::lineFromBytes(line) +
                       "\nOpen the file from the running window, or close it and start again.";
    instanceServer = std::move(claim.server);
    start = std::make_unique<startorder::StartOrder>();
    // A start refused ends before its window; beside a running program that goes on without its line, this one
    // runs with it. Either way the running program may be using the card.
    const bool besideAnother = startRefusal.isNotEmpty() || claim.outcome == singleinstance::Outcome::refused;
    // Set before the desktop is made: the framework scales the displays of a standalone application only.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    start->beforeFramework([] { return TarnilToolApplication::MainWindow::chooseLanguage(); },
                           besideAnother ? startorder::StartOrder::Card::leaveAlone
                                         : startorder::StartOrder::Card::testAhead,
                           &startorder::StartOrder::openDisplay);
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
