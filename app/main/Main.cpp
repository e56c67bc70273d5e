#include "app/application/FontFolder.h"
#include "app/application/SingleInstance.h"
#include "app/application/TarnilToolApplication.h"

#include <cstdio>

namespace
{
std::unique_ptr<singleinstance::InstanceServer> instanceServer;

juce::JUCEApplicationBase* createApplication()
{
    return new TarnilToolApplication(std::move(instanceServer));
}
} // namespace

int main(int argc, char* argv[])
{
    const auto commandLine = singleinstance::commandLineOf(argc, argv);
    auto claim = singleinstance::claim(
        singleinstance::runtimeFolder(),
        singleinstance::lineForRunningInstance(commandLine, juce::File::getCurrentWorkingDirectory()));
    if (claim.outcome == singleinstance::Outcome::handedOver)
        return 0;
    if (claim.outcome == singleinstance::Outcome::handOverFailed)
    {
        std::fprintf(stderr, "Tarnil is already running but did not take the command line.\n");
        return 1;
    }
    instanceServer = std::move(claim.server);
    fontfolder::useDefaultFontFolder();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
