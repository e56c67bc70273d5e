#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kvportal::cli
{
/** The command line's exit codes. */
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2,
    exitPortInUse = 3,
    exitUnreadable = 4
};

/** A command line that cannot be used; main prints it with the usage text and exits with 2. */
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** A world or state that cannot be read: exit code 4. */
class UnreadableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The arguments after the command's name, taken one by one. */
class Arguments
{
public:
    explicit Arguments(std::vector<std::string> words) : items(std::move(words)) {}

    bool done() const { return position >= items.size(); }
    /** The next option word. */
    std::string next() { return items.at(position++); }
    /** The value of the option just taken; UsageError when there is none. */
    std::string value(const std::string& option);
    /** A whole number value in [minimum, maximum]. */
    int number(const std::string& option, int minimum, int maximum);

private:
    std::vector<std::string> items;
    std::size_t position = 0;
};

const char* usageText();

int runWorld(Arguments arguments);
int runServe(Arguments arguments);
int runShow(Arguments arguments);
int runDirectory(Arguments arguments);
} // namespace kvportal::cli
