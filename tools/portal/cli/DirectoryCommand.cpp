// kavro-portal directory: prints the directory text of a world.

#include "tools/portal/DirectoryText.h"
#include "tools/portal/WorldDirectory.h"
#include "tools/portal/cli/CommandLine.h"

#include <cstdio>

namespace kvportal::cli
{
int runDirectory(Arguments arguments)
{
    std::string worldDirectory;
    while (!arguments.done())
    {
        const std::string option = arguments.next();
        if (option == "--world")
            worldDirectory = arguments.value(option);
        else
            throw UsageError("unknown option '" + option + "' for directory");
    }
    if (worldDirectory.empty())
        throw UsageError("directory needs --world");
    World world;
    try
    {
        world = WorldDirectory::read(worldDirectory);
    }
    catch (const std::runtime_error& error)
    {
        throw UnreadableError(error.what());
    }
    std::fputs(directoryText(world).c_str(), stdout);
    return exitOk;
}
} // namespace kvportal::cli
