/*
 * Checks that compiledRegex hands back one cached object for each pattern string, that
 * matchesWhole must cover the whole text while searchIn finds a match anywhere in it, and that
 * matching gives the same results from several threads at once.
 */
#include "model/base/RegexCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using kvutils::compiledRegex;
using kvutils::matchesWhole;
using kvutils::searchIn;

TEST(RegexCache, CompilesOncePerPattern)
{
    const auto& first = compiledRegex("^[A-Z]+$");
    const auto& second = compiledRegex("^[A-Z]+$");
    EXPECT_EQ(&first, &second);
}

TEST(RegexCache, WholeMatchVersusSearchAndPerlDefaults)
{
    EXPECT_TRUE(matchesWhole("Record%12", "Record%[0-9]+"));
    EXPECT_FALSE(matchesWhole("xRecord%12", "Record%[0-9]+"));
    EXPECT_TRUE(searchIn("xRecord%12", "Record%[0-9]+"));
    // '^' matches after a line break, '.' matches a line break.
    EXPECT_TRUE(searchIn("one\ntwo", "^two"));
    EXPECT_TRUE(matchesWhole("a\nb", "a.b"));
}

TEST(RegexCache, SafeFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> results(8, 0);
    // Eight threads each run 200 matches, and each thread counts into its own slot of results, so
    // the shared vector needs no lock; every slot must end at 200.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &results] {
            for (int n = 0; n < 200; ++n)
                results[i] += matchesWhole("T" + std::to_string(n), "T[0-9]+") ? 1 : 0;
        });
    for (auto& thread : threads)
        thread.join();
    for (int count : results)
        EXPECT_EQ(count, 200);
}
