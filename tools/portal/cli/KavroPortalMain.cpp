// kavro-portal: the portal emulator's command line.

#include "model/base/CoreDumps.h"
#include "tools/portal/cli/CommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kvportal::cli;

int main(int argc, char** argv)
{
    kvutils::forbidCoreDumps();
    try
    {
        if (argc < 2)
            throw UsageError("a command is needed");
        const std::string command = argv[1];
        Arguments arguments(std::vector<std::string>(argv + 2, argv + argc));
        if (command == "world")
            return runWorld(std::move(arguments));
        if (command == "serve")
            return runServe(std::move(arguments));
        if (command == "show")
            return runShow(std::move(arguments));
        if (command == "directory")
            return runDirectory(std::move(arguments));
        if (command == "--help" || command == "help")
        {
            std::fputs(usageText(), stdout);
            return exitOk;
        }
        throw UsageError("unknown command '" + command + "'");
    }
    catch (const UsageError& error)
    {
        std::fprintf(stderr, "kavro-portal: %s\n\n%s", error.what(), usageText());
        return exitUsage;
    }
    catch (const UnreadableError& error)
    {
        std::fprintf(stderr, "kavro-portal: %s\n", error.what());
        return exitUnreadable;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "kavro-portal: %s\n", error.what());
        return exitFailure;
    }
}
