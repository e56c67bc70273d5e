// Two real processes of the program on the test display: a second start hands
// its file to the first and ends, and a socket left by an instance that was
// killed does not stop the next start. What the first instance does with the
// file is read from the windows it opens.

#include "app/application/InstanceChannel.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros would rename some of its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
// Only ends a hung test; the conditions decide.
constexpr auto cap = std::chrono::minutes(3);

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

struct TopWindow
{
    std::string name;
    long pid = 0;
};

/** The named top-level windows on the display, with the process that made each. */
/** Windows of other tests may go between listing and reading them: Xlib's default
    handler would end this process (and leave its programs running). */
int ignoreVanishedWindow(Display*, XErrorEvent*)
{
    return 0;
}

std::vector<TopWindow> topWindows()
{
    std::vector<TopWindow> windows;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return windows;
    const auto previousHandler = XSetErrorHandler(ignoreVanishedWindow);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", 0);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            // The framework writes the name as UTF-8 text, which XFetchName does not return.
            XTextProperty name {};
            if (XGetWMName(display, children[i], &name) == 0 || name.value == nullptr)
                continue;
            TopWindow window { std::string(reinterpret_cast<const char*>(name.value), name.nitems) };
            XFree(name.value);
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, 0, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data != nullptr)
            {
                if (items == 1 && format == 32)
                    window.pid = *reinterpret_cast<const long*>(data);
                XFree(data);
            }
            windows.push_back(window);
        }
        XFree(children);
    }
    XSync(display, 0);
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
    return windows;
}

std::string describeWindows()
{
    std::string text;
    for (const auto& window : topWindows())
        text += " [" + window.name + " " + std::to_string(window.pid) + "]";
    return text;
}

/** Other tests share the display: only the windows of that process count. */
int countWindows(long pid, const std::function<bool(const std::string&)>& matches)
{
    int count = 0;
    for (const auto& window : topWindows())
        count += window.pid == pid && matches(window.name) ? 1 : 0;
    return count;
}

bool isMainWindow(const std::string& name)
{
    return name == "Tarnil" || name.rfind("Kavro client for [", 0) == 0;
}

/** A child process of the program with its own environment and working folder. */
class Program
{
public:
    /** A setting written "NAME" without "=" removes that variable from the environment. */
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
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
        // Its output goes to a file: a program left behind by a failed test must not
        // hold the test runner's pipe open.
        const auto log = folder + "/program-output.log";
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&id, TARNIL_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
            id = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Program()
    {
        if (id > 0 && !ended)
        {
            ::kill(id, SIGKILL);
            ::waitpid(id, nullptr, 0);
        }
    }

    bool started() const { return id > 0; }
    long pid() const { return long(id); }

    bool hasEnded()
    {
        if (!ended && ::waitpid(id, &status, WNOHANG) == id)
            ended = true;
        return ended;
    }

    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    /** How it ended, for a failure message: its exit code or the signal that ended it. */
    std::string howItEnded() const
    {
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    void killHard()
    {
        ::kill(id, SIGKILL);
        ::waitpid(id, &status, 0);
        ended = true;
    }

private:
    pid_t id = -1;
    int status = 0;
    bool ended = false;
};

class SecondStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::createTempFile("second-start");
        ASSERT_TRUE(base.getChildFile("home").createDirectory());
        ASSERT_TRUE(base.getChildFile("run").createDirectory());
        ASSERT_TRUE(base.getChildFile("work").createDirectory());
        ::chmod(base.getChildFile("run").getFullPathName().toRawUTF8(), 0700);

        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make())
            .image.save(base.getChildFile("card.json").getFullPathName().toStdString());
        // Not a document: the first instance says so in an alert of its own once it has read it.
        ASSERT_TRUE(base.getChildFile("work/broken.kvx").replaceWithText("not a kavro document"));
    }

    void TearDown() override { base.deleteRecursively(); }

    std::vector<std::string> settings(const char* runtime = "run") const
    {
        return { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path(runtime), "TARNIL_CARD_IMAGE=" + path("card.json"),
                 "KAVROLANG=en" };
    }

    std::string path(const char* name) const { return base.getChildFile(name).getFullPathName().toStdString(); }

    std::string socket() const { return singleinstance::socketPath(path("run")); }

    bool socketAnswers() const { return singleinstance::connectTo(socket()).isValid(); }

    void firstStartListensWithItsWindow(Program& first)
    {
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(waitUntil([&] { return socketAnswers() || first.hasEnded(); }));
        ASSERT_FALSE(first.hasEnded());
        ASSERT_TRUE(waitUntil([&] { return countWindows(first.pid(), isMainWindow) == 1; })) << describeWindows();
    }

    /** The second start with a relative path: it ends at once, and the first opens the file. */
    void secondStartOpensTheFileInTheFirst(long firstPid)
    {
        Program second({ "broken.kvx" }, settings(), path("work"));
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(waitUntil([&] { return second.hasEnded(); }));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitUntil(
            [&]
            {
                return countWindows(firstPid, [](const std::string& name)
                                    { return name == "Error: Document Parsing Failure"; }) == 1;
            }))
            << "the first instance never read the file:" << describeWindows();
        EXPECT_EQ(countWindows(firstPid, isMainWindow), 1);
    }

    juce::File base;
};

TEST_F(SecondStartTest, SecondStartHandsItsFileToTheFirstAndEnds)
{
    Program first({}, settings(), path("work"));
    firstStartListensWithItsWindow(first);
    secondStartOpensTheFileInTheFirst(first.pid());
    EXPECT_FALSE(first.hasEnded());
}

TEST_F(SecondStartTest, SocketLeftByAKilledInstanceDoesNotBlockTheNextStart)
{
    {
        Program crashed({}, settings(), path("work"));
        ASSERT_TRUE(crashed.started());
        ASSERT_TRUE(waitUntil([&] { return socketAnswers() || crashed.hasEnded(); }));
        crashed.killHard();
    }
    struct stat status
    {
    };
    ASSERT_EQ(::lstat(socket().c_str(), &status), 0) << "a killed instance leaves its socket";
    ASSERT_TRUE(S_ISSOCK(status.st_mode));
    ASSERT_FALSE(socketAnswers());

    Program next({}, settings(), path("work"));
    firstStartListensWithItsWindow(next);
    secondStartOpensTheFileInTheFirst(next.pid());
}

TEST_F(SecondStartTest, ProgramsWithTheirOwnRuntimeFoldersRunSideBySide)
{
    ASSERT_TRUE(base.getChildFile("other").createDirectory());
    ::chmod(path("other").c_str(), 0700);
    Program first({}, settings(), path("work"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return countWindows(first.pid(), isMainWindow) == 1 || first.hasEnded(); }));
    Program other({}, settings("other"), path("work"));
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitUntil([&] { return countWindows(other.pid(), isMainWindow) == 1 || other.hasEnded(); }))
        << describeWindows();
    EXPECT_FALSE(other.hasEnded());
    EXPECT_FALSE(first.hasEnded());
}
} // namespace

namespace
{
/** A display number that no X server serves on this machine. */
std::string absentDisplay()
{
    for (int number = 97; number < 200; ++number)
        if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0 &&
            ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0)
            return ":" + std::to_string(number);
    return ":199";
}

std::string readText(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

} // namespace

// Without a display the program says so and ends with an error code, instead of failing on its window.
TEST_F(SecondStartTest, WithoutADisplayTheProgramSaysSoAndEndsWithAnErrorCode)
{
    const std::string displays[] = { "DISPLAY", "DISPLAY=" + absentDisplay() };
    for (const auto& display : displays)
    {
        SCOPED_TRACE(display);
        const auto log = base.getChildFile("work/program-output.log");
        log.deleteFile();
        auto environment = settings();
        environment.push_back(display);
        Program program({}, environment, path("work"));
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitUntil([&] { return program.hasEnded(); }));
        EXPECT_EQ(program.exitCode(), 1) << program.howItEnded() << "\n" << readText(log);
        EXPECT_NE(readText(log).find("no display could be opened"), std::string::npos) << readText(log);
        EXPECT_FALSE(socketAnswers()) << "a program that ended still holds the instance socket";
    }
}

// An instance that answers but does not take the line: the second start says so in a window, not only on stderr.
TEST_F(SecondStartTest, FailedHandOverIsShownInAWindow)
{
    // A peer that accepts every connection and closes it without the acknowledgement.
    auto listening = singleinstance::FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket().c_str());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening.get(), 8), 0);
    std::atomic<bool> done { false };
    std::thread peer(
        [&]
        {
            while (!done)
            {
                pollfd watched { listening.get(), POLLIN, 0 };
                if (::poll(&watched, 1, 100) > 0)
                    singleinstance::FileDescriptor(::accept(listening.get(), nullptr, nullptr));
            }
        });

    Program second({ "broken.kvx" }, settings(), path("work"));
    ASSERT_TRUE(second.started());
    const bool shown = waitUntil(
        [&]
        {
            return second.hasEnded() || countWindows(second.pid(), [](const std::string& name)
                                                     { return name == "Tarnil is already running"; }) == 1;
        });
    done = true;
    peer.join();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(second.hasEnded()) << second.howItEnded() << " without a window:" << describeWindows();
    EXPECT_EQ(countWindows(second.pid(), isMainWindow), 0) << "a second instance started";
    const auto log = readText(base.getChildFile("work/program-output.log"));
    EXPECT_NE(log.find("did not take this start's command line"), std::string::npos) << log;
    EXPECT_NE(log.find("broken.kvx"), std::string::npos) << log;
}
