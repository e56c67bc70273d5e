// When a close no longer may decide the quit: the moment a later start's line
// is answered by. The queue alone, on the message thread.

#include "app/control/OperationQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
struct Log
{
    std::string entries;
    std::function<void()> note(const char* entry)
    {
        // Entries are joined by single spaces with none before the first, so notes of "told" then
        // "close returns" read "told close returns".
        return [this, entry] { entries += std::string(entries.empty() ? "" : " ") + entry; };
    }
};

TEST(OperationQueueTest, WhoWaitsForTheClosesIsToldOnceNoneMayDecideTheQuit)
{
    struct Case
    {
        const char* name;
        // Receives the queue and the log built fresh for the case, so no case sees another's
        // entries.
        std::function<void(OperationQueue&, Log&)> act;
        const char* expected;
    };
    const Case cases[] = {
        { "no close", [](OperationQueue& queue, Log& log) { queue.whenNoClosePending(log.note("told")); }, "told" },
        { "a close that keeps the program",
          [](OperationQueue& queue, Log& log)
          {
              // The true argument runs this operation as a close, in the words of the case names;
              // the log shows the waiter told only after the close returns.
              queue.run(
                  [&]
                  {
                      queue.whenNoClosePending(log.note("told"));
                      // The trailing call writes the entry at once instead of handing the note to
                      // the queue.
                      log.note("close returns")();
                  },
                  true);
          },
          "close returns told" },
        { "a close that decides the quit",
          [](OperationQueue& queue, Log& log)
          {
              queue.run(
                  [&]
                  {
                      queue.whenNoClosePending(log.note("told"));
                      queue.quit();
                      log.note("close returns")();
                  },
                  true);
          },
          "decided told close returns end" },
        { "a close held behind another operation",
          [](OperationQueue& queue, Log& log)
          {
              queue.run(
                  [&]
                  {
                      // Queued behind the running operation, this close runs only once the outer
                      // one returns, and the waiter is told only after it.
                      queue.run(log.note("close runs"), true);
                      queue.whenNoClosePending(log.note("told"));
                      log.note("operation returns")();
                  },
                  false);
          },
          "operation returns close runs told" },
        { "asked after the quit's decision",
          [](OperationQueue& queue, Log& log)
          {
              // Deciding the quit outside any operation writes "decided end" at once, so a later
              // ask is told immediately.
              queue.quit();
              queue.whenNoClosePending(log.note("told"));
          },
          "decided end told" },
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The log is declared before the queue so that it outlives the queue, whose callbacks
        // write through a pointer to it.
        Log log;
        OperationQueue queue(log.note("decided"), log.note("end"));
        test.act(queue, log);
        EXPECT_EQ(log.entries, test.expected);
    }
}
} // namespace
