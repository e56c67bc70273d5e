#include "tests/app/application/ProgramTestSupport.h"

// After the standard headers: Xlib's macros would rename some of their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace programtest
{
namespace
{
/** Windows of other programs may go between listing and reading them: Xlib's default handler would end this
    process (and leave its programs running). */
int ignoreVanishedWindow(Display*, XErrorEvent*)
{
    return 0;
}

bool readPid(Display* display, Window window, Atom pidAtom, long& pid)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, 0, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr)
    {
        if (items == 1 && format == 32)
        {
            pid = *reinterpret_cast<const long*>(data);
            found = true;
        }
        XFree(data);
    }
    return found;
}

/** A window manager puts each program window into a frame of its own: the named window is then a descendant. */
void collect(Display* display, Window window, Atom pidAtom, Window focus, int depth, std::vector<TopWindow>& windows)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The framework writes the name as UTF-8 text, which XFetchName does not return.
        XTextProperty name {};
        long pid = 0;
        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr &&
            readPid(display, children[i], pidAtom, pid))
        {
            TopWindow found { std::string(reinterpret_cast<const char*>(name.value), name.nitems), pid };
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0)
            {
                Window child = 0;
                XTranslateCoordinates(display, children[i], root, 0, 0, &found.x, &found.y, &child);
                found.width = attributes.width;
                found.height = attributes.height;
                found.viewable = attributes.map_state == IsViewable;
                found.focused = children[i] == focus;
            }
            windows.push_back(found);
        }
        else if (depth > 0)
        {
            collect(display, children[i], pidAtom, focus, depth - 1, windows);
        }
        if (name.value != nullptr)
            XFree(name.value);
    }
    if (children != nullptr)
        XFree(children);
}
} // namespace

bool waitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + cap;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<TopWindow> topWindows(const std::string& displayName)
{
    std::vector<TopWindow> windows;
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return windows;
    const auto previousHandler = XSetErrorHandler(ignoreVanishedWindow);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    collect(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", 0), focus, 3, windows);
    XSync(display, 0);
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
    return windows;
}

std::string describeWindows(const std::string& display)
{
    std::string text;
    for (const auto& window : topWindows(display))
        text += " [" + window.name + " " + std::to_string(window.pid) + "]";
    return text;
}

int countWindows(long pid, const std::function<bool(const std::string&)>& matches, const std::string& display)
{
    int count = 0;
    for (const auto& window : topWindows(display))
        count += window.pid == pid && matches(window.name) ? 1 : 0;
    return count;
}

bool isMainWindow(const std::string& name)
{
    return name == "Tarnil" || name.rfind("Kavro client for [", 0) == 0;
}

Program::Program(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
                 const std::string& folder)
{
    std::vector<std::string> environment;
    for (const auto& setting : settings)
        if (setting.find('=') != std::string::npos)
            environment.push_back(setting);
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        const auto name = text.substr(0, text.find('=') + 1);
        bool overridden = false;
        for (const auto& setting : settings)
            overridden = overridden || setting.rfind(name, 0) == 0 || setting + "=" == name;
        if (!overridden)
            environment.push_back(text);
    }
    std::vector<char*> argv { const_cast<char*>(TARNIL_PROGRAM) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Its output goes to a file: a program left behind by a failed test must not hold the test runner's pipe open.
    const auto log = folder + "/program-output.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&id, TARNIL_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
        id = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program()
{
    if (id > 0 && !ended)
    {
        ::kill(id, SIGKILL);
        ::waitpid(id, nullptr, 0);
    }
}

bool Program::hasEnded()
{
    if (!ended && ::waitpid(id, &status, WNOHANG) == id)
        ended = true;
    return ended;
}

int Program::exitCode() const
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Program::howItEnded() const
{
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void Program::killHard()
{
    ::kill(id, SIGKILL);
    ::waitpid(id, &status, 0);
    ended = true;
}

BareDisplay::BareDisplay()
{
    int ends[2] = { -1, -1 };
    if (::pipe(ends) != 0)
        return;
    const std::string writeEnd = std::to_string(ends[1]);
    const char* argv[] = { "Xvfb",      "-displayfd", writeEnd.c_str(), "-screen", "0", "1280x1024x24",
                           "-nolisten", "tcp",        nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        server = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd wait { ends[0], POLLIN, 0 };
    const auto end = std::chrono::steady_clock::now() + cap;
    while (server > 0 && std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos)
    {
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char piece[16];
        const auto got = ::read(ends[0], piece, sizeof piece);
        if (got <= 0)
            break;
        number.append(piece, size_t(got));
    }
    ::close(ends[0]);
    if (number.find('\n') != std::string::npos)
        displayName = ":" + number.substr(0, number.find('\n'));
}

BareDisplay::~BareDisplay()
{
    if (server > 0)
    {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
}

} // namespace programtest
