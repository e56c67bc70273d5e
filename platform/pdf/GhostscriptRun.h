#pragma once

#include <string>
#include <vector>

namespace kvpdf
{
/**
    Runs Ghostscript once in this process, through its own API with an
    argument array (never a shell), one run at a time. Everything Ghostscript
    prints (both streams) is captured as the run's output; it reads nothing.
*/
class GhostscriptRun
{
public:
    /** The arguments after the program name. */
    explicit GhostscriptRun(std::vector<std::string> arguments);

    /** Runs to the end; answers Ghostscript's exit code (0 is success). */
    int run();

    const std::string& getOutput() const { return output; }

private:
    std::vector<std::string> arguments;
    std::string output;
};
} // namespace kvpdf
