#pragma once

// Runs one test of the running test program again in a process of its own, for
// checks of what a fresh process has (not yet) loaded.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace freshprocess
{
/**
    Runs the tests that the gtest filter selects in a new process of this
    program, with the variable mark set in its environment (the test tells by
    it which side it runs on); the exit code of that process, -1 when it did
    not end normally.
*/
inline int runAlone(const std::string& filter, const std::string& mark)
{
    const std::string filterArgument = "--gtest_filter=" + filter;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(mark + "=1");
    std::vector<char*> environmentPointers;
    for (auto& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> arguments { self.data(), const_cast<char*>(filterArgument.c_str()), nullptr };
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environmentPointers.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace freshprocess
