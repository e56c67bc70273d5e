#include "tools/portal/cli/CommandLine.h"

namespace kvportal::cli
{
std::string Arguments::value(const std::string& option)
{
    if (done())
        throw UsageError(option + " needs a value");
    return next();
}

int Arguments::number(const std::string& option, int minimum, int maximum)
{
    const std::string text = value(option);
    std::size_t used = 0;
    long parsed = 0;
    try
    {
        parsed = std::stol(text, &used);
    }
    catch (const std::exception&)
    {
        used = 0;
    }
    if (used != text.size() || text.empty() || parsed < minimum || parsed > maximum)
        throw UsageError(option + " needs a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return static_cast<int>(parsed);
}

const char* usageText()
{
    return "usage:\n"
           "  kavro-portal world --from WORLD.json --out DIR [--force]\n"
           "  kavro-portal serve --world DIR [--state DIR] [--host 127.0.0.1] [--port 47080|0]\n"
           "                     [--port-file F] [--prefix /portal] [--log FILE] [--log-bodies]\n"
           "                     [--faults FILE.json] [--control] [--robots] [--no-verify] [--strict]\n"
           "                     [--tls CERT.pem KEY.pem]\n"
           "  kavro-portal show --state DIR [--world DIR]\n"
           "  kavro-portal directory --world DIR\n"
           "exit codes: 0 ok, 2 usage, 3 port in use, 4 world or state unreadable\n";
}
} // namespace kvportal::cli
