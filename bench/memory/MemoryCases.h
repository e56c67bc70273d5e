#pragma once

#include <string>
#include <vector>

// What one fresh process measures: the files it reads and what it does with them.
namespace tarnilbench
{
/** Runs the named case over the files and prints its peak resident growth in bytes; the process exit code. */
int runMemoryCase(const std::string& name, const std::vector<std::string>& files);

/** The item format and the document schema, as the program installs them. */
void installItemFormat();
} // namespace tarnilbench
