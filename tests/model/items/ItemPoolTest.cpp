/*
 * Exercises BlockPool directly and item trees on several threads. churn drives one pool from a
 * linear congruential sequence. It takes and gives back blocks of random sizes, and it checks each
 * block's fill pattern and alignment before giving the block back. The threaded test then checks
 * that the blocks still live across all workers never overlap. Other tests check that a given-back
 * block is reused within its size class, that a class gives back its slabs only after its last
 * block goes, and that trees built and pruned on several threads serialize identically.
 */
#include "model/items/ItemPool.h"
#include "model/items/CompositeItem.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace kvdoc;

namespace
{
// A block taken from the pool, with its requested size and the byte it was filled with, so a later
// check can spot any other block writing into it.
struct Block
{
    unsigned char* data;
    std::size_t size;
    unsigned char fill;
};

/** Takes and gives back blocks of every size in a changing mix; false when a live block was overwritten. */
bool churn(BlockPool& pool, unsigned seed, std::vector<Block>& live)
{
    unsigned state = seed;
    for (int step = 0; step < 20000; ++step)
    {
        // Linear congruential step; unsigned wrap-around is defined, so each seed gives the same
        // sequence on every run.
        state = state * 1103515245u + 12345u;
        // Takes while fewer than 200 blocks are live and the state says so about two times in
        // three; otherwise gives one back, so at most 200 blocks are live per worker.
        if (live.size() < 200 && (state >> 16) % 3 != 0)
        {
            // Sizes run from 1 to BlockPool::largestBlock inclusive, so every size class is hit
            // and no zero-byte request is made.
            const std::size_t size = 1 + (state >> 8) % BlockPool::largestBlock;
            auto* data = static_cast<unsigned char*>(pool.take(size));
            // Every block must be 8-byte aligned, whatever its size.
            if (reinterpret_cast<std::uintptr_t>(data) % 8 != 0)
            {
                return false;
            }
            const auto fill = static_cast<unsigned char>(state >> 24);
            // Filling the whole block with one byte means any overlap with a block taken later
            // shows up as a changed byte.
            std::memset(data, fill, size);
            live.push_back({ data, size, fill });
        }
        else if (!live.empty())
        {
            // Picks a random live block to check and give back.
            const std::size_t at = (state >> 8) % live.size();
            const Block block = live[at];
            for (std::size_t byte = 0; byte < block.size; ++byte)
            {
                if (block.data[byte] != block.fill)
                {
                    return false;
                }
            }
            // The block goes back with the same size it was taken with.
            pool.giveBack(block.data, block.size);
            // Moves the last block into the freed slot, since the order of live blocks does not
            // matter.
            live[at] = live.back();
            live.pop_back();
        }
    }
    return true;
}

TEST(BlockPool, LiveBlocksNeverShareBytesAcrossThreads)
{
    BlockPool pool;
    std::vector<std::vector<Block>> live(6);
    // Uses char rather than bool because std::vector<bool> packs bits, and neighbouring workers
    // writing their own flags would then race.
    std::vector<char> intact(live.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t worker = 0; worker < live.size(); ++worker)
    {
        // Seeds are worker + 1, so each thread runs a different sequence.
        threads.emplace_back(
            [&, worker] { intact[worker] = churn(pool, static_cast<unsigned>(worker + 1), live[worker]) ? 1 : 0; });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // An ordered map keyed by start address sorts all live spans, so any overlap shows as a start
    // below the previous end.
    std::map<std::uintptr_t, std::uintptr_t> spans;
    for (std::size_t worker = 0; worker < live.size(); ++worker)
    {
        EXPECT_EQ(intact[worker], 1) << "worker " << worker;
        for (const Block& block : live[worker])
        {
            const auto start = reinterpret_cast<std::uintptr_t>(block.data);
            spans.emplace(start, start + block.size);
        }
    }
    std::uintptr_t previousEnd = 0;
    for (const auto& span : spans)
    {
        // Equal is allowed: a block may begin exactly where the previous one ends.
        EXPECT_GE(span.first, previousEnd);
        previousEnd = span.second;
    }
    for (auto& blocks : live)
    {
        for (const Block& block : blocks)
        {
            // Gives back the blocks left live after the overlap check.
            pool.giveBack(block.data, block.size);
        }
    }
}

TEST(BlockPool, AGivenBackBlockServesTheNextOfItsClass)
{
    BlockPool pool;
    void* first = pool.take(20);
    pool.giveBack(first, 20);
    // 17 to 24 bytes share a class.
    EXPECT_EQ(pool.take(24), first);
    // The freed block is handed out again, so this take of the same class gets a different one.
    EXPECT_NE(pool.take(17), first);
}

TEST(BlockPool, AClassGivesItsSlabsBackWhenItsLastBlockGoes)
{
    BlockPool pool;
    std::vector<void*> blocks;
    for (int count = 0; count < 20000; ++count)
    {
        blocks.push_back(pool.take(40));
    }
    // A live block of another class, kept through the test to show that emptying the 40-byte class
    // leaves it alone.
    void* other = pool.take(8);
    const std::size_t full = pool.heldBytes();
    // 20000 blocks of 40 bytes need at least 800000 bytes of slabs.
    EXPECT_GE(full, std::size_t(20000 * 40));

    for (std::size_t at = 1; at < blocks.size(); ++at)
    {
        pool.giveBack(blocks[at], 40);
    }
    // 19999 blocks are back but block 0 is still live, so nothing may be released yet.
    EXPECT_EQ(pool.heldBytes(), full) << "a class with a live block keeps its slabs";
    pool.giveBack(blocks[0], 40);
    // As much as a pool that has only ever held one block of each class: one slab each.
    BlockPool single;
    void* one = single.take(40);
    void* eight = single.take(8);
    EXPECT_EQ(pool.heldBytes(), single.heldBytes());
    // One slab per class must be well under a fifth of the full size, proving that the release was
    // real.
    EXPECT_LT(single.heldBytes(), full / 5);
    single.giveBack(one, 40);
    single.giveBack(eight, 8);

    // The block of the other class lives on untouched, and the emptied class serves again.
    std::memset(other, 0x5a, 8);
    std::vector<unsigned char*> again;
    // Takes 3000 blocks from the emptied class, each filled with the low byte of its index.
    for (int count = 0; count < 3000; ++count)
    {
        again.push_back(static_cast<unsigned char*>(pool.take(40)));
        std::memset(again.back(), count & 0xff, 40);
    }
    for (int count = 0; count < 3000; ++count)
    {
        // Checks the last byte; if blocks overlapped, a later index would have overwritten it.
        EXPECT_EQ(again[count][39], count & 0xff);
        pool.giveBack(again[count], 40);
    }
    // The 8-byte block written before the new takes still holds its pattern.
    EXPECT_EQ(static_cast<unsigned char*>(other)[7], 0x5a);
    pool.giveBack(other, 8);
}

TEST(ItemPool, ItemsOfEveryKindComeAndGoOnManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::string> written(4);
    for (std::size_t worker = 0; worker < written.size(); ++worker)
    {
        threads.emplace_back(
            [worker, &written]
            {
                // Each thread builds its own tree; nothing in the trees is shared between threads.
                CompositeItem root("Root");
                for (int round = 0; round < 4; ++round)
                {
                    for (int number = 0; number < 500; ++number)
                    {
                        auto box = std::make_unique<CompositeItem>("Box");
                        // Text lengths cycle from 1 to 9 'a's, so each round mixes boxes of every
                        // length.
                        box->addChild(new TextItem("Text", std::u16string(1 + number % 9, u'a')));
                        root.addChild(std::move(box));
                    }
                    // Every round adds 500 boxes and then removes by selector, so the tree both
                    // grows and shrinks; the steps do not depend on the worker, so every result
                    // must match.
                    root.removeAll("Box[Text==aaaa]");
                }
                auto copy = root.clone();
                // Serializes a clone, so copying is exercised under concurrency too.
                written[worker] = copy->getValueBytes(nullptr);
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // Guards against every worker agreeing on an empty result.
    EXPECT_FALSE(written[0].empty());
    for (const auto& bytes : written)
    {
        EXPECT_EQ(bytes, written[0]);
    }
}
} // namespace
