#include "app/application/CryptoStart.h"
#include "app/application/FontFolder.h"
#include "app/application/SingleInstance.h"
#include "app/application/TarnilToolApplication.h"
#include "model/base/CoreDumps.h"

#include <climits>
#include <unistd.h>

namespace
{
std::unique_ptr<singleinstance::InstanceServer> instanceServer;
juce::String startRefusal;
std::unique_ptr<fontfolder::DefaultFontScan> fontScan;
std::unique_ptr<cryptostart::EarlyCryptoSetUp> cryptoSetUp;

juce::JUCEApplicationBase* createApplication()
{
    return new TarnilToolApplication(std::move(instanceServer), startRefusal, std::move(fontScan),
                                     std::move(cryptoSetUp));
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
    fontScan = std::make_unique<fontfolder::DefaultFontScan>();
    // Both run while the framework connects to the display, the longest wait before the window; they read the
    // environment, which nothing changes until the application ends the scan.
    fontScan->start();
    cryptoSetUp = std::make_unique<cryptostart::EarlyCryptoSetUp>();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
