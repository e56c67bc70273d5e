// kavro-portal world: makes a world directory (keys, cards, lock file) from a world file.

#include "tools/portal/WorldDirectory.h"
#include "tools/portal/cli/CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvportal::cli
{
// Both --from and --out are required, and --force is handed unchanged to the directory writer. The
// world file is read whole in binary and parsed together with the path of its directory. A parse
// failure (invalid_argument) is reported as an UnreadableError, while errors from generating or
// writing pass through. On success, one line gives the world's name, the output directory and the
// numbers of persons and documents.
int runWorld(Arguments arguments)
{
    std::string from;
    std::string out;
    bool force = false;
    while (!arguments.done())
    {
        const std::string option = arguments.next();
        if (option == "--from")
            from = arguments.value(option);
        else if (option == "--out")
            out = arguments.value(option);
        else if (option == "--force")
            force = true;
        else
            throw UsageError("unknown option '" + option + "' for world");
    }
    if (from.empty() || out.empty())
        throw UsageError("world needs --from and --out");

    std::ifstream file(from, std::ios::binary);
    if (!file)
        throw UnreadableError("cannot read the world file " + from);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    WorldSpec spec;
    try
    {
        spec = WorldSpec::fromJson(text, std::filesystem::path(from).parent_path().string());
    }
    catch (const std::invalid_argument& error)
    {
        throw UnreadableError(error.what());
    }
    const World world = World::generate(spec);
    WorldDirectory::write(world, out, force);
    std::printf("kavro-portal: world %s made in %s (%zu persons, %zu documents)\n", world.name.c_str(), out.c_str(),
                world.persons.size(), world.documents.size());
    return exitOk;
}
} // namespace kvportal::cli
