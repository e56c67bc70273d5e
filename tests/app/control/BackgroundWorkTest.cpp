// The background work's stops on their own, on the message thread: what may
// still start, fire or run after the quit's stop, and the write a job owes
// its file.

#include "app/control/common/BackgroundWork.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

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

// A job ended by an exception hands its cause to its teller and names itself in the log; a stop whose wait ends
// before the running job does answers so, and the log says it.
TEST(BackgroundWorkTest, AJobsFailureAndAStopThatGaveUpAreToldAndLogged)
{
    controllertest::CapturedLog log;
    BackgroundWork work(50);
    std::mutex toldMutex;
    juce::String told;
    const auto toldCause = [&]
    {
        std::lock_guard<std::mutex> guard(toldMutex);
        return told;
    };
    work.queue(
        "throws", [] { throw std::runtime_error("the notice does not parse"); },
        [&](const juce::String& cause)
        {
            std::lock_guard<std::mutex> guard(toldMutex);
            told = cause;
        });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return toldCause().isNotEmpty(); }, backgroundWorkPatience));
    EXPECT_EQ(toldCause(), "the notice does not parse");
    EXPECT_TRUE(log.holds({ "throws", "the notice does not parse" })) << log.text();

    std::atomic<bool> started { false };
    std::atomic<bool> released { false };
    work.queue("hangs",
               [&]
               {
                   started = true;
                   while (!released)
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
               });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return started.load(); }, backgroundWorkPatience));
    EXPECT_FALSE(work.stop()) << "a stop that gave up answered as if the job had ended";
    EXPECT_TRUE(log.holds({ "did not end", "hangs" })) << log.text();
    released = true;
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return work.pool().getNumJobs() == 0; }, backgroundWorkPatience));
    EXPECT_TRUE(work.stop());
}

// A job that fails the same way at every tick is told once; once a job of its kind ended well, the same failure is
// told again. The log has every failure.
TEST(BackgroundWorkTest, AFailureRepeatedAtEveryTickIsToldOnce)
{
    controllertest::CapturedLog log;
    BackgroundWork work(50);
    std::atomic<int> told { 0 };
    std::atomic<int> ended { 0 };
    const auto runOnce = [&](bool fails)
    {
        const int before = ended.load();
        work.queue(
            "ticks",
            [&, fails]
            {
                ++ended;
                if (fails)
                    throw std::runtime_error("the copy does not parse");
            },
            [&](const juce::String&) { ++told; });
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return ended.load() > before && work.pool().getNumJobs() == 0; },
                                               backgroundWorkPatience));
    };
    runOnce(true);
    runOnce(true);
    runOnce(true);
    EXPECT_EQ(told.load(), 1) << "the same failure was told at every tick";
    int logged = 0;
    for (const auto& line : juce::StringArray::fromLines(log.text()))
        logged += line.contains("the copy does not parse") ? 1 : 0;
    EXPECT_EQ(logged, 3) << log.text();
    runOnce(false);
    runOnce(true);
    EXPECT_EQ(told.load(), 2) << "a failure after a job that ended well was not told";
}

/** Queues a job of that kind that fails with that cause, counting its telling, and waits until the job ended. */
void queueBackgroundWorkFailure(BackgroundWork& work, const juce::String& kind, const juce::String& cause,
                                std::atomic<int>& told)
{
    std::atomic<bool> ended { false };
    work.queue(
        kind,
        [&ended, cause]
        {
            ended = true;
            throw std::runtime_error(cause.toStdString());
        },
        [&told](const juce::String&) { ++told; });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return ended.load() && work.pool().getNumJobs() == 0; },
                                           backgroundWorkPatience));
}

// What one controller's work told silences none of another's, nor of a later one's: each background work keeps
// its own record.
TEST(BackgroundWorkTest, EachWorkTellsItsOwnFailures)
{
    std::atomic<int> toldFirst { 0 };
    std::atomic<int> toldSecond { 0 };
    BackgroundWork first(50);
    queueBackgroundWorkFailure(first, "progress", "the copy does not parse", toldFirst);
    {
        BackgroundWork second(50);
        queueBackgroundWorkFailure(second, "progress", "the copy does not parse", toldSecond);
    }
    BackgroundWork third(50);
    queueBackgroundWorkFailure(third, "progress", "the copy does not parse", toldSecond);
    EXPECT_EQ(toldFirst.load(), 1);
    EXPECT_EQ(toldSecond.load(), 2) << "a failure told by another work was not told again";
}

// A kind made anew for each document (the check of its signatures) adds no record without end: each is told, the
// record keeps a bounded number of kinds, and a kind that ended well leaves it.
TEST(BackgroundWorkTest, TheRecordOfToldFailuresStaysBounded)
{
    BackgroundWork work(50);
    std::atomic<int> told { 0 };
    constexpr int generations = 3 * int(ToldJobFailures::capacity);
    for (int generation = 0; generation < generations; ++generation)
        queueBackgroundWorkFailure(work, "checkSignatures" + juce::String(generation), "the directory is unreachable",
                                   told);
    EXPECT_EQ(told.load(), generations);
    EXPECT_LE(work.toldFailures().size(), ToldJobFailures::capacity);

    queueBackgroundWorkFailure(work, "progress", "the copy does not parse", told);
    queueBackgroundWorkFailure(work, "progress", "the copy does not parse", told);
    EXPECT_EQ(told.load(), generations + 1) << "a failure repeated was told again";
    const auto recorded = work.toldFailures().size();
    std::atomic<bool> ended { false };
    work.queue("progress", [&ended] { ended = true; });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return ended.load() && work.pool().getNumJobs() == 0; },
                                           backgroundWorkPatience));
    EXPECT_EQ(work.toldFailures().size(), recorded - 1);
}

// Jobs queued while the worker ends and deletes the ones before: each look at the queued kinds reads no job that is
// gone (the address sanitizer's build stops on such a read), and a kind is queued again once its job has ended.
TEST(BackgroundWorkTest, QueueingWhileJobsEndReadsNoEndedJob)
{
    BackgroundWork work;
    std::atomic<int> ran { 0 };
    for (int round = 0; round < 4000; ++round)
        work.queue("kind" + juce::String(round % 40), [&ran] { ++ran; });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return work.pool().getNumJobs() == 0; }, backgroundWorkPatience));
    // The first of each kind found none of its kind queued.
    EXPECT_GE(ran.load(), 40);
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
