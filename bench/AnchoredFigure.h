#pragma once

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace tarnilbench
{
/** The wall-clock seconds one call of work takes. */
template <class Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/** The seconds of processor time the whole process has used so far. */
inline double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/** Wall-clock and processor seconds of one piece of work. */
struct Spent
{
    double wall = 0;
    double cpu = 0;
};

/** What one call of work costs, on the wall and on the processors (all threads). */
template <class Work> Spent spentOn(Work&& work)
{
    const double cpuBefore = processCpuSeconds();
    const double wall = secondsOf(std::forward<Work>(work));
    return Spent { wall, processCpuSeconds() - cpuBefore };
}

/**
    The rounds a figure takes beside its anchor: an even count, so that each
    goes first in half of them (see inTurn); one in a smoke run.
*/
inline int roundsInTurn(int rounds)
{
    return smokeRun() ? 1 : rounds + rounds % 2;
}

/**
    One round of a figure and its anchor, each returning what it spent: the
    figure first in even rounds, the anchor first in odd ones, so that
    neither always meets the memory, caches and clock the other left.
    Returns { figure, anchor }.
*/
template <class Figure, class Anchor> std::pair<Spent, Spent> inTurn(long round, Figure&& figure, Anchor&& anchor)
{
    if (round % 2 == 0)
    {
        const Spent figureSpent = figure();
        return { figureSpent, anchor() };
    }
    const Spent anchorSpent = anchor();
    return { figure(), anchorSpent };
}

/**
    A figure set beside its anchor, both timed in the same run, and the goal
    their ratio must meet. A rate goal (the figure's speed against the
    anchor's) is met when anchor/figure time is at least the goal; a cost goal
    (the figure against the least work it needs) when figure/anchor time is at
    most the goal. Sums over all iterations, so that one slow round weighs
    no more than its share.
*/
class AnchoredFigure
{
public:
    enum class Goal
    {
        rateAtLeast,
        costAtMost,
        /** Processor time at most goal times the anchor's: for work whose wall time a second thread hides. */
        cpuCostAtMost
    };

    AnchoredFigure(Goal kind, double goal, std::string anchorName)
        : kind(kind), goal(goal), anchorName(std::move(anchorName))
    {
    }

    void add(double figureSeconds, double anchorSeconds)
    {
        figureTotal += figureSeconds;
        anchorTotal += anchorSeconds;
        ++rounds;
    }

    /** Also sums processor time, which a loaded machine inflates less than wall time. */
    void add(const Spent& figure, const Spent& anchor)
    {
        add(figure.wall, anchor.wall);
        figureCpuTotal += figure.cpu;
        anchorCpuTotal += anchor.cpu;
    }

    double ratio() const { return ratioOf(figureTotal, anchorTotal); }
    double cpuRatio() const { return ratioOf(figureCpuTotal, anchorCpuTotal); }

    bool met() const
    {
        if (kind == Goal::cpuCostAtMost)
            return cpuRatio() > 0 && cpuRatio() <= goal;
        return kind == Goal::rateAtLeast ? ratio() >= goal : ratio() > 0 && ratio() <= goal;
    }

    /** Counters figure_ms, anchor_ms, ratio, goal, goal_met, and a label that says it in words. */
    void report(benchmark::State& state) const
    {
        if (rounds == 0)
            return;
        state.counters["figure_ms"] = 1000 * figureTotal / rounds;
        state.counters["anchor_ms"] = 1000 * anchorTotal / rounds;
        state.counters["ratio"] = ratio();
        state.counters["goal"] = goal;
        state.counters["goal_met"] = met() ? 1 : 0;
        char label[240];
        const bool onCpu = kind == Goal::cpuCostAtMost;
        const int length = std::snprintf(label, sizeof label, "vs %s: %s%.2fx, goal %s%s %.2f: %s", anchorName.c_str(),
                                         onCpu ? "cpu " : "", onCpu ? cpuRatio() : ratio(), onCpu ? "cpu " : "",
                                         kind == Goal::rateAtLeast ? ">=" : "<=", goal, met() ? "met" : "NOT met");
        if (cpuRatio() > 0 && length > 0 && static_cast<std::size_t>(length) < sizeof label)
        {
            state.counters["figure_cpu_ms"] = 1000 * figureCpuTotal / rounds;
            state.counters["anchor_cpu_ms"] = 1000 * anchorCpuTotal / rounds;
            state.counters["cpu_ratio"] = cpuRatio();
            std::snprintf(label + length, sizeof label - static_cast<std::size_t>(length),
                          onCpu ? " (wall %.2fx; wall %.1f / %.1f ms, cpu %.1f / %.1f ms)"
                                : " (cpu %.2fx; wall %.1f / %.1f ms, cpu %.1f / %.1f ms)",
                          onCpu ? ratio() : cpuRatio(), 1000 * figureTotal / rounds, 1000 * anchorTotal / rounds,
                          1000 * figureCpuTotal / rounds, 1000 * anchorCpuTotal / rounds);
        }
        state.SetLabel(label);
    }

private:
    double ratioOf(double figure, double anchor) const
    {
        if (figure <= 0 || anchor <= 0)
            return 0;
        return kind == Goal::rateAtLeast ? anchor / figure : figure / anchor;
    }

    Goal kind;
    double goal;
    std::string anchorName;
    double figureTotal = 0;
    double anchorTotal = 0;
    double figureCpuTotal = 0;
    double anchorCpuTotal = 0;
    int rounds = 0;
};
} // namespace tarnilbench
