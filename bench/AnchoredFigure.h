#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
        costAtMost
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

    double ratio() const
    {
        if (figureTotal <= 0 || anchorTotal <= 0)
            return 0;
        return kind == Goal::rateAtLeast ? anchorTotal / figureTotal : figureTotal / anchorTotal;
    }

    bool met() const { return kind == Goal::rateAtLeast ? ratio() >= goal : ratio() > 0 && ratio() <= goal; }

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
        char label[200];
        std::snprintf(label, sizeof label, "vs %s: %.2fx, goal %s %.2f: %s", anchorName.c_str(), ratio(),
                      kind == Goal::rateAtLeast ? ">=" : "<=", goal, met() ? "met" : "NOT met");
        state.SetLabel(label);
    }

private:
    Goal kind;
    double goal;
    std::string anchorName;
    double figureTotal = 0;
    double anchorTotal = 0;
    int rounds = 0;
};
} // namespace tarnilbench
