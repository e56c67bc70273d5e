#pragma once

#include <string>
#include <vector>

// What one fresh process measures: the files it reads and what it does with them.
namespace tarnilbench
{
/**
    Runs the named case over the files and prints its peak resident growth in bytes; the process exit code.
    "read" reads one file into a tree, "merge" merges two copies; "floor" prints instead what holding every
    file's bytes and its tree at once takes: the least any reading of them into trees can need.
*/
int runMemoryCase(const std::string& name, const std::vector<std::string>& files);

/** The item format and the document schema, as the program installs them. */
void installItemFormat();
} // namespace tarnilbench
