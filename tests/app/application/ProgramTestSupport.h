#pragma once

// The program itself as a child process on an X display, and what it shows
// there: its named top-level windows (inside a window manager's frames too).

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace programtest
{

// Only ends a hung test; the conditions decide.
constexpr auto cap = std::chrono::minutes(3);

/** Polls the condition until it holds or the cap runs out. */
bool waitUntil(const std::function<bool()>& condition);

struct TopWindow
{
    std::string name;
    long pid = 0;
    /** Bounds on the screen of the program's own window (inside any frame). */
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    /** Whether it holds the keyboard focus of the display. */
    bool focused = false;
};

/** The named windows that programs made on the display (the test's own when empty), frames looked into. */
std::vector<TopWindow> topWindows(const std::string& display = {});

/** " [name pid]" for each window: for failure messages. */
std::string describeWindows(const std::string& display = {});

/** How many windows of that process have a name that matches. */
int countWindows(long pid, const std::function<bool(const std::string&)>& matches, const std::string& display = {});

bool isMainWindow(const std::string& name);

/**
    A child process of the program with its own environment and working folder; killed if still running at the
    end. A setting written "NAME" without "=" removes that variable from the environment.
*/
class Program
{
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
            const std::string& folder);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return id > 0; }
    long pid() const { return long(id); }
    bool hasEnded();
    int exitCode() const;
    /** How it ended, for a failure message: its exit code or the signal that ended it. */
    std::string howItEnded() const;
    void killHard();

private:
    pid_t id = -1;
    int status = 0;
    bool ended = false;
};

/** An X server of its own with no window manager, for what must hold on a bare display too. */
class BareDisplay
{
public:
    BareDisplay();
    ~BareDisplay();
    BareDisplay(const BareDisplay&) = delete;
    BareDisplay& operator=(const BareDisplay&) = delete;

    /** ":N", empty when the server did not start. */
    const std::string& name() const { return displayName; }

private:
    pid_t server = -1;
    std::string displayName;
};

} // namespace programtest
