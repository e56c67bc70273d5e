// The program started on an emulated card under a private Xvfb, timed from
// the start of its process until its main window is mapped (viewable) and
// carries the title "Kavro client for [...]", beside a bare JUCE window (the same JUCE build
// and window kind, nothing else) started the same way in the same round. A
// first, untimed start of each caches the libraries. The display has a
// desktop session's settings manager, as a holder's desktop has. The CPU
// each start used by its title is reported beside the wall time. A second
// anchor is the same bare window linked as the program is (its libraries,
// those mapped at exec, its link options): what the program's own start
// costs beyond what its linking costs.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/startup/DesktopSettings.h"

#include "tools/kavro-card/CardImageMaker.h"
#include "tools/kavro-card/GroupIdentity.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using tarnilbench::AnchoredFigure;

const char* const titleStart = "Kavro client for [";
constexpr double bareWindowGoal = 1.2;
constexpr double bareWindowCpuGoal = 1.8;
constexpr auto startCap = std::chrono::seconds(60);

// Windows come and go while the tree is walked: a request about one that has
// just gone fails, which must not end the benchmark as Xlib's default would.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

/** A child process, ended and reaped when the object goes. */
class ChildProcess
{
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& directory)
    {
        std::vector<char*> argv;
        std::vector<std::string> all { program };
        all.insert(all.end(), arguments.begin(), arguments.end());
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        identifier = fork();
        if (identifier < 0)
            throw std::runtime_error("fork failed");
        if (identifier == 0)
        {
            if (!directory.empty() && chdir(directory.c_str()) != 0)
                _exit(126);
            // What the server and the program say on the way is no part of the figure.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
                close(quiet);
            }
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    ~ChildProcess() { end(); }

    /** Ends the process and gives the CPU time all its threads used, user and system, in seconds. */
    double end()
    {
        if (identifier <= 0)
            return 0;
        kill(identifier, SIGKILL);
        rusage use {};
        wait4(identifier, nullptr, 0, &use);
        identifier = -1;
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return waitpid(identifier, nullptr, WNOHANG) == 0; }

private:
    pid_t identifier = -1;
};

/** A private X server; its display number comes back through a pipe (-displayfd). */
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        server =
            std::make_unique<ChildProcess>(TARNIL_XVFB,
                                           std::vector<std::string> { "-displayfd", std::to_string(ends[1]), "-screen",
                                                                      "0", "1280x1024x24", "-nolisten", "tcp" },
                                           std::vector<std::string>(), std::string());
        close(ends[1]);
        std::string number;
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb gave no display");
        name = ":" + number;
        XSetErrorHandler(&ignoreXError);
        display = XOpenDisplay(name.c_str());
        if (display == nullptr)
            throw std::runtime_error("cannot open " + name);
        startupbench::publishDesktopSettings(display);
    }

    ~PrivateDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    /** True when a window below the root is viewable and has a name that starts with the title. */
    bool titleShown()
    {
        names.clear();
        return titledBelow(DefaultRootWindow(display));
    }

    /** The window names seen by the last titleShown(), for a failure message. */
    std::string names;

    std::string name;

private:
    bool titledBelow(Window window)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            // The program stores its title as UTF8_STRING, which XFetchName does not return.
            XTextProperty property {};
            if (XGetTextProperty(display, children[i], &property, XA_WM_NAME) != 0 && property.value != nullptr)
            {
                const std::string windowName(reinterpret_cast<const char*>(property.value), property.nitems);
                // A window titled before it is mapped is not yet the user's: only the mapped one counts.
                XWindowAttributes attributes {};
                found = windowName.rfind(titleStart, 0) == 0 &&
                        XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable;
                names += " \"" + windowName + "\"";
                XFree(property.value);
            }
            found = found || titledBelow(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    std::unique_ptr<ChildProcess> server;
    Display* display = nullptr;
};

/** A holder's card image in a file, and a home for the program. */
struct StartFolder
{
    StartFolder()
    {
        char pattern[] = "/tmp/tarnil-start-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        kvcardkit::HolderDetails holder;
        holder.civility = "Mme";
        holder.firstName = "Alice";
        holder.surname = "Martin";
        holder.userId = "8.0.0.0.1";
        holder.created = "20240115";
        const kvcardkit::MadeCard card = kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make());
        cardFile = (folder / "alice.card.json").string();
        std::ofstream(cardFile) << card.image.toJson();
    }

    ~StartFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string cardFile;
};

/** One start: the seconds until the title, negative when it never came, and the CPU the process used by then. */
struct StartFigures
{
    double seconds = -1;
    double cpuSeconds = 0;
};

/** The program timed: this build's, or another build's named by TARNIL_BENCH_PROGRAM (to set two builds side by side).
 */
const char* startedProgram()
{
    const char* other = std::getenv("TARNIL_BENCH_PROGRAM");
    return other != nullptr && *other != 0 ? other : TARNIL_PROGRAM;
}

/** Starts the program and waits for its title; it is ended as soon as the title shows. */
StartFigures startToTitle(PrivateDisplay& display, const StartFolder& start, const char* programFile = startedProgram())
{
    const std::string home = (start.folder / "home").string();
    std::filesystem::create_directories(home);
    // A private runtime folder of its own: the program finds no other instance to hand over to.
    const std::filesystem::path runtime = start.folder / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto begin = std::chrono::steady_clock::now();
    ChildProcess program(programFile, {},
                         { "DISPLAY=" + display.name, "TARNIL_CARD_IMAGE=" + start.cardFile, "HOME=" + home,
                           "XDG_RUNTIME_DIR=" + runtime.string(), "NO_PROXY=127.0.0.1,localhost",
                           "no_proxy=127.0.0.1,localhost" },
                         home);
    while (std::chrono::steady_clock::now() - begin < startCap && program.running())
    {
        if (display.titleShown())
        {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            // Up to one look at the display later: the CPU a start took, beside its wall time.
            return { seconds, program.end() };
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

/** The anchors, by the benchmark's argument. */
struct StartAnchor
{
    const char* program;
    const char* name;
};
const StartAnchor startAnchors[] { { TARNIL_BARE_WINDOW, "a bare JUCE window" },
                                   { TARNIL_BARE_WINDOW_LINKED_AS_PROGRAM,
                                     "a bare JUCE window linked as the program" } };

void BM_StartToTitledWindow(benchmark::State& state)
{
    const StartAnchor& anchor = startAnchors[state.range(0)];
    PrivateDisplay display;
    const StartFolder start;
    if (startToTitle(display, start).seconds < 0 || startToTitle(display, start, anchor.program).seconds < 0)
    {
        state.SkipWithError(("the titled window never showed; windows:" + display.names).c_str());
        return;
    }
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, bareWindowGoal, anchor.name);
    std::vector<double> rounds;
    std::vector<double> anchorRounds;
    std::vector<double> roundRatios;
    std::vector<double> roundCpuRatios;
    double programCpu = 0;
    double bareCpu = 0;
    long round = 0;
    for (auto _ : state)
    {
        StartFigures program;
        StartFigures bare;
        // Taking turns at going first, so that neither always starts on a machine the other just busied.
        tarnilbench::inTurn(
            round++,
            [&]
            {
                program = startToTitle(display, start);
                return tarnilbench::Spent();
            },
            [&]
            {
                bare = startToTitle(display, start, anchor.program);
                return tarnilbench::Spent();
            });
        if (program.seconds < 0 || bare.seconds < 0)
        {
            state.SkipWithError("the titled window never showed");
            break;
        }
        state.SetIterationTime(program.seconds);
        figure.add({ program.seconds, program.cpuSeconds }, { bare.seconds, bare.cpuSeconds });
        rounds.push_back(program.seconds);
        anchorRounds.push_back(bare.seconds);
        roundRatios.push_back(program.seconds / bare.seconds);
        if (bare.cpuSeconds > 0)
            roundCpuRatios.push_back(program.cpuSeconds / bare.cpuSeconds);
        programCpu += program.cpuSeconds;
        bareCpu += bare.cpuSeconds;
    }
    // On a busy machine the wall ratio drifts towards the ratio of the work done, in the label too.
    figure.report(state);
    if (!rounds.empty() && bareCpu > 0)
    {
        state.counters["cpu_goal"] = bareWindowCpuGoal;
        state.counters["cpu_goal_met"] = programCpu / bareCpu <= bareWindowCpuGoal ? 1 : 0;
    }
    // One start slowed by the machine's other work should not hide the typical one: the medians, and the median
    // of each round's ratio (the program against the anchor started beside it).
    const auto median = [](std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    if (!rounds.empty())
    {
        state.counters["median_ms"] = 1000 * median(rounds);
        state.counters["anchor_median_ms"] = 1000 * median(anchorRounds);
        state.counters["median_round_ratio"] = median(roundRatios);
        state.counters["median_round_cpu_ratio"] = median(roundCpuRatios);
    }
}
} // namespace

// A start takes some 15 ms, and single starts swing with the machine's load: at twenty rounds three runs in a row
// spread over 0.3x, so a hundred.
BENCHMARK(BM_StartToTitledWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(tarnilbench::roundsInTurn(100))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
