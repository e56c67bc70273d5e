/*
 * Tests the shared table behind item tags. Items with equal tags point at one key buffer, and
 * renaming an item changes only that item. Once the last item holding a tag is destroyed,
 * distinctCount returns to its earlier value. Each scenario runs on a fresh thread through
 * onOwnThread, so that thread's recent-tag cache ends before counts are compared. tagsInUse builds
 * one item first, so entries that last for the whole process are already in the baseline.
 */
#include "ItemTestSupport.h"

#include "model/items/CompositeItem.h"
#include "model/items/InternedTag.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kvdoc;

namespace
{
/** Runs work on a thread of its own, whose recent-tag cache goes with it. */
template <class Work> void onOwnThread(Work work)
{
    // Joining before returning means the thread, and whatever it cached, is gone before the caller
    // reads distinctCount again.
    std::thread thread(work);
    thread.join();
}

/** The tags in use now, once a first item has made the entries that last as long as the process. */
std::size_t tagsInUse()
{
    // The item is built and destroyed on its own thread, so the count that follows holds only
    // entries that outlast every item.
    onOwnThread([] { const TextItem first("First", u""); });
    return InternedTag::distinctCount();
}

TEST(InternedTag, EqualTagsShareOneTextAndRenamingTouchesOneItem)
{
    onOwnThread(
        []
        {
            TextItem first("Shared", u"a");
            TextItem second("Shared", u"b");
            // The key's data pointer is compared, not its text: two separately built items with
            // equal tags must resolve to the same buffer, and so must a clone.
            const auto firstKey = ChildList::keyOf(first).data();
            EXPECT_EQ(ChildList::keyOf(second).data(), firstKey);
            auto copy = first.clone();
            EXPECT_EQ(ChildList::keyOf(*copy).data(), firstKey);

            // Renaming second must not touch the buffer that first and copy still share.
            second.setTag("Other");
            EXPECT_EQ(first.getTag(), "Shared");
            EXPECT_EQ(copy->getTag(), "Shared");
            EXPECT_EQ(second.getTag(), "Other");
            // getTag gives a copy: changing it changes no item.
            std::string tag = first.getTag();
            tag[0] = 'X';
            EXPECT_EQ(first.getTag(), "Shared");
        });
}

TEST(InternedTag, ATagGoesWithItsLastItem)
{
    // Baseline taken before any of this test's items exist, so the final check compares like with
    // like.
    const std::size_t before = tagsInUse();
    onOwnThread(
        [before]
        {
            CompositeItem box("Box");
            for (int number = 0; number < 1000; ++number)
            {
                // Each of the 1000 "Unique…x" tags is distinct and needs an entry. The Record%
                // tags must not add one each, which the upper bound of before + 2000 checks.
                box.addChild(new TextItem("Unique" + std::to_string(number) + "x", u"x"));
                // Numbered tags stand outside the table.
                box.addChild(new TextItem("Record%" + std::to_string(number), u"r"));
            }
            auto copy = box.clone();
            EXPECT_GE(InternedTag::distinctCount(), before + 1000);
            EXPECT_LT(InternedTag::distinctCount(), before + 2000);
            // The child list keeps the key a child was added under. After this rename,
            // findChild("Record%7") still reaches the renamed child, while count("Record%8") sees
            // only the original Record%8 child.
            box.findChild("Record%7").setTag("Record%8");
            EXPECT_EQ(box.count("Record%8"), 1);
            EXPECT_EQ(box.findChild("Record%7").getTag(), "Record%8");
            // The clone's child keeps its old tag, because renaming one item never reaches
            // another.
            EXPECT_EQ(dynamic_cast<CompositeItem&>(*copy).findChild("Record%7").getTag(), "Record%7");
        });
    // Box, copy and all 2000 children were destroyed with the thread, so every tag they held has
    // been released.
    EXPECT_EQ(InternedTag::distinctCount(), before);
}

TEST(InternedTag, TreesOnManyThreadsKeepTheirOwnTags)
{
    const std::size_t before = tagsInUse();
    std::vector<std::thread> threads;
    // One slot per worker, written only by that worker, so no locking is needed. An empty string
    // means every round passed.
    std::vector<std::string> failures(6);
    for (std::size_t worker = 0; worker < failures.size(); ++worker)
    {
        threads.emplace_back(
            [worker, &failures]
            {
                for (int round = 0; round < 200; ++round)
                {
                    CompositeItem box("Box");
                    for (int number = 0; number < 20; ++number)
                    {
                        // Tags every thread uses, and some that only this round uses.
                        box.addChild(new TextItem("Common" + std::to_string(number % 5), u"c"));
                        // These tags are unique to one worker and round, so entries are created
                        // and released constantly while other threads share the Common tags.
                        box.addChild(new TextItem("Own" + std::to_string(worker) + "x" + std::to_string(round), u"o"));
                        box.addChild(new TextItem("Rec%" + std::to_string(number), u"r"));
                    }
                    auto copy = box.clone();
                    // Renaming a shared tag on one thread must leave the clone and the other
                    // threads' items alone.
                    box.findChild("Common0").setTag("Renamed" + std::to_string(worker));
                    const auto& cloned = dynamic_cast<const CompositeItem&>(*copy);
                    const std::string expected = "Renamed" + std::to_string(worker);
                    // contains("Common0") stays true because lookup uses the key the child was
                    // added under. count("Common4") is 4 because number % 5 == 4 for 4, 9, 14 and
                    // 19.
                    if (box.findChild("Common0").getTag() != expected || !box.contains("Common0") ||
                        cloned.findChild("Common0").getTag() != "Common0" || cloned.count("Common4") != 4 ||
                        cloned.count("Rec%3") != 1)
                    {
                        failures[worker] = "round " + std::to_string(round);
                        // The first failing round ends this worker; its message is checked on the
                        // main thread after all joins.
                        return;
                    }
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (const auto& failure : failures)
    {
        EXPECT_EQ(failure, "");
    }
    // Every round's trees died inside their own scopes, so no tag should remain beyond the
    // baseline.
    EXPECT_EQ(InternedTag::distinctCount(), before);
}

TEST(InternedTag, ReadTreesKeepTheirKeysAfterRenames)
{
    // The clone's keys outlive the tree they were read into.
    auto root = tarniltest::readRoot("KVX", "{Bb~TB 1 b}{Aa~TB 1 a}{Bb~TB 1 c}");
    // The rename happens before cloning, so the clone carries the new tag under the old key.
    root->findChild("Aa").setTag("Zz");
    auto copy = root->clone();
    // Destroying the read tree leaves the clone as the only holder of these keys.
    root.reset();
    const auto& cloned = dynamic_cast<const CompositeItem&>(*copy);
    // Children come out ordered by key, with duplicate keys kept in reading order. Each is written
    // under its current tag: the child keyed "Aa" comes first as "Zz", then both "Bb" children in
    // input order.
    EXPECT_EQ(cloned.getValueBytes(nullptr), "{Zz~TB 1 a}{Bb~TB 1 b}{Bb~TB 1 c}");
    EXPECT_TRUE(cloned.contains("Aa"));
    EXPECT_EQ(cloned.getChildren().begin()->first, "Aa");
}
} // namespace
