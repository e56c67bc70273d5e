// The background work's stops on their own, on the message thread: what may
// still start, fire or run after the quit's stop, and the write a job owes
// its file.

#include "app/control/BackgroundWork.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace
{
/** The waits' cap: it only ends a hung test. */
constexpr int backgroundWorkPatience = 60000;

class CountingTimer : public WorkTimer
{
public:
    explicit CountingTimer(std::shared_ptr<std::atomic<int>> count) : ticks(std::move(count)) {}

protected:
    void tick() override { ++*ticks; }

private:
    std::shared_ptr<std::atomic<int>> ticks;
};

using Timer = BackgroundWork::Timer;

TEST(BackgroundWorkTest, AfterTheQuitsStopNoTimerRunsOrStartsNoJobIsQueuedAndNoRetryRuns)
{
    BackgroundWork work;
    auto ticks = std::make_shared<std::atomic<int>>(0);
    const Timer all[] = { Timer::card,     Timer::transmission, Timer::incoming,
                          Timer::progress, Timer::recheck,      Timer::followUp };
    for (const auto which : all)
        work.start(which, std::make_unique<CountingTimer>(ticks), 1000);
    bool retried = false;
    work.later(1, [&] { retried = true; });
    const unsigned before = work.workGeneration();

    work.stopAtQuit();

    EXPECT_TRUE(work.isStoppedAtQuit());
    EXPECT_FALSE(work.isCurrent(before)) << "what a job posted before the stop would still apply";
    for (const auto which : all)
        EXPECT_FALSE(work.isRunning(which)) << "timer " << int(which) << " still runs";
    work.start(Timer::recheck, std::make_unique<CountingTimer>(ticks), 1);
    EXPECT_FALSE(work.isRunning(Timer::recheck)) << "a timer started after the stop";
    bool ran = false;
    work.queue("late", [&] { ran = true; });
    EXPECT_EQ(work.pool().getNumJobs(), 0) << "a job was queued after the stop";

    // Due later than the retry: once it has come, so would have the retry.
    bool marked = false;
    juce::MessageManager::callAsync([&] { juce::Timer::callAfterDelay(50, [&] { marked = true; }); });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return marked; }, backgroundWorkPatience));
    EXPECT_FALSE(retried) << "a delayed retry ran after the quit's stop";
    EXPECT_FALSE(ran);
    EXPECT_EQ(ticks->load(), 0);
    EXPECT_EQ(work.ticksAfterQuit(), 0);
}

// A start's window needs no worker: its thread is made by the first job, not before, and a stop makes none.
TEST(BackgroundWorkTest, TheWorkerIsMadeByTheFirstJob)
{
    BackgroundWork work;
    work.stop();
    EXPECT_EQ(work.madePool(), nullptr) << "a worker was made with no job";
    std::atomic<bool> ran { false };
    work.queue("first", [&] { ran = true; });
    ASSERT_NE(work.madePool(), nullptr);
    EXPECT_EQ(&work.pool(), work.madePool());
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return ran.load(); }, backgroundWorkPatience));
}

TEST(BackgroundWorkTest, TheStopBetweenDocumentsKeepsTheCardsAndTheFollowUpsTimers)
{
    BackgroundWork work;
    auto ticks = std::make_shared<std::atomic<int>>(0);
    for (const auto which :
         { Timer::card, Timer::transmission, Timer::incoming, Timer::progress, Timer::recheck, Timer::followUp })
        work.start(which, std::make_unique<CountingTimer>(ticks), 100000);
    const unsigned before = work.workGeneration();
    work.stop();
    EXPECT_FALSE(work.isCurrent(before));
    EXPECT_TRUE(work.isRunning(Timer::card));
    EXPECT_TRUE(work.isRunning(Timer::followUp));
    for (const auto which : { Timer::transmission, Timer::incoming, Timer::progress, Timer::recheck })
        EXPECT_FALSE(work.has(which)) << "timer " << int(which) << " outlived the stop";
    EXPECT_FALSE(work.isStoppedAtQuit());
}

TEST(BackgroundWorkTest, AWriteOwedIsPaidOnceAndOnlyWhileItsTextIsTheOneInMemory)
{
    struct Case
    {
        const char* name;
        std::function<void(BackgroundWork&)> act;
        std::string expected;
    };
    const Case cases[] = {
        { "owed, paid twice", [](BackgroundWork& work) { work.oweWrite(work.nextDocumentGeneration()); }, "write" },
        { "nothing owed", [](BackgroundWork&) {}, "" },
        { "another text put in place since",
          [](BackgroundWork& work)
          {
              work.oweWrite(work.nextDocumentGeneration());
              work.nextDocumentGeneration();
          },
          "" },
        { "owed anew for a later text",
          [](BackgroundWork& work)
          {
              work.oweWrite(work.nextDocumentGeneration());
              work.oweWrite(work.nextDocumentGeneration());
          },
          "write" },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        BackgroundWork work;
        row.act(work);
        std::string written;
        work.payOwedWrite([&] { written += "write"; });
        work.payOwedWrite([&] { written += "write"; });
        EXPECT_EQ(written, row.expected);
    }
}
} // namespace
