// The child list against a multimap of the same changes: order, lookups, and positions that stay on their child.
#include "model/items/ChildList.h"
#include "model/items/IntegerItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <vector>

using namespace kvdoc;

namespace
{
using Model = std::multimap<std::string, const Item*>;

std::unique_ptr<Item> child(const std::string& tag)
{
    return std::make_unique<IntegerItem>(tag, 0);
}

std::string recordTag(int number)
{
    char tag[32];
    std::snprintf(tag, sizeof tag, "Record%%%04d", number);
    return tag;
}

/** Each child in order with its key, forwards, backwards, and through lookups of every key. */
void expectSame(const ChildList& list, const Model& model)
{
    ASSERT_EQ(list.size(), model.size());
    ASSERT_EQ(list.empty(), model.empty());
    using Entries = std::vector<std::pair<std::string, const Item*>>;
    Entries seen;
    for (const auto& entry : list)
        seen.emplace_back(entry.first, entry.second.get());
    ASSERT_EQ(seen, Entries(model.begin(), model.end()));

    std::vector<const Item*> backwards;
    for (auto position = list.rbegin(); position != list.rend(); ++position)
        backwards.push_back(position->second.get());
    std::reverse(backwards.begin(), backwards.end());
    for (std::size_t at = 0; at < seen.size(); ++at)
        ASSERT_EQ(backwards[at], seen[at].second);

    for (auto key = model.begin(); key != model.end(); key = model.upper_bound(key->first))
    {
        ASSERT_EQ(list.count(key->first), model.count(key->first)) << key->first;
        ASSERT_EQ(list.find(key->first)->second.get(), key->second) << key->first;
        const auto range = list.equal_range(key->first);
        ASSERT_EQ(static_cast<std::size_t>(std::distance(range.first, range.second)), model.count(key->first));
        ASSERT_EQ(range.second == list.end(), model.upper_bound(key->first) == model.end());
    }
    ASSERT_TRUE(list.find("Absent") == list.end());
}

/** Changes at random places, with few keys so that runs of equal keys are long, checked against a multimap. */
TEST(ChildList, RandomChangesKeepMultimapOrderAndPositions)
{
    std::mt19937 random(7);
    ChildList list;
    Model model;
    // Positions taken once and held across later changes, each with the child it named.
    std::vector<std::pair<ChildList::iterator, const Item*>> held;

    for (int round = 0; round < 4000; ++round)
    {
        const unsigned choice = random() % 10;
        if (choice < 6 || model.empty())
        {
            const std::string tag = "K" + std::to_string(random() % 23);
            auto made = child(tag);
            const Item* added = made.get();
            list.insert(std::move(made));
            model.emplace(tag, added);
            if (random() % 8 == 0)
                held.emplace_back(std::prev(list.upper_bound(tag)), added);
        }
        else if (choice < 9)
        {
            const auto at = static_cast<std::ptrdiff_t>(random() % model.size());
            const Item* doomed = std::next(model.begin(), at)->second;
            const auto after = list.erase(std::next(list.begin(), at));
            model.erase(std::next(model.begin(), at));
            held.erase(
                std::remove_if(held.begin(), held.end(), [&](const auto& kept) { return kept.second == doomed; }),
                held.end());
            ASSERT_EQ(after == list.end(), at == static_cast<std::ptrdiff_t>(model.size()));
            if (after != list.end())
            {
                ASSERT_EQ(after->second.get(), std::next(model.begin(), at)->second);
            }
        }
        else
        {
            // A replacement keeps the key it replaces, whatever its own tag.
            const auto at = static_cast<std::ptrdiff_t>(random() % model.size());
            auto replacement = child("Other");
            const Item* added = replacement.get();
            const Item* replaced = std::next(model.begin(), at)->second;
            list.replace(std::next(list.begin(), at), std::move(replacement));
            std::next(model.begin(), at)->second = added;
            // A position names its child: one on the child replaced goes with it.
            held.erase(
                std::remove_if(held.begin(), held.end(), [&](const auto& kept) { return kept.second == replaced; }),
                held.end());
            held.emplace_back(std::next(list.begin(), at), added);
        }
        if (round % 97 == 0)
            expectSame(list, model);
        for (const auto& kept : held)
            ASSERT_EQ(kept.first->second.get(), kept.second);
    }
    expectSame(list, model);

    // Removing many at once, then adding again at the places freed.
    const std::size_t removed = list.eraseIf([](ChildList::iterator position) { return position->first < "K4"; });
    std::size_t modelRemoved = 0;
    for (auto entry = model.begin(); entry != model.end();)
    {
        const bool doomed = entry->first < "K4";
        modelRemoved += doomed ? 1 : 0;
        entry = doomed ? model.erase(entry) : std::next(entry);
    }
    EXPECT_EQ(removed, modelRemoved);
    expectSame(list, model);
    for (const char* tag : { "K0", "K3", "K9", "Aa" })
    {
        auto made = child(tag);
        model.emplace(tag, made.get());
        list.insert(std::move(made));
    }
    expectSame(list, model);

    ChildList other;
    other.swap(list);
    expectSame(other, model);
    expectSame(list, Model());
    other.clear();
    expectSame(other, Model());
}

/** A log past record 9999, added one by one, read in any order, and merged beside twins. */
TEST(ChildList, RunsOfInsertsInKeyOrderLandAsInAMultimap)
{
    ChildList list;
    Model model;
    const auto add = [&](const std::string& tag)
    {
        auto made = child(tag);
        model.emplace(tag, made.get());
        list.insert(std::move(made));
    };
    std::vector<std::string> keys;
    for (int number = 1; number <= 3000; ++number)
    {
        keys.push_back(recordTag(number));
        add(keys.back());
    }
    std::sort(keys.begin(), keys.end());
    // Each beside its twin in key order, as a merge adds them; then every seventh backwards.
    for (const auto& key : keys)
        add(key);
    expectSame(list, model);
    for (auto key = keys.rbegin(); key != keys.rend(); key += 7)
    {
        add(*key);
        if (std::distance(key, keys.rend()) <= 7)
            break;
    }
    // Keys before and after every other, and runs near the end, where the probes overshoot.
    for (const char* edge : { "Aa", "Zz", "Aa", "Record", "Record%9999Z", "Zz" })
        add(edge);
    for (int round = 0; round < 40; ++round)
        add(keys[keys.size() - 1 - round % 5]);
    expectSame(list, model);
}

TEST(ChildList, RecordsPastTheFourthDigitComeInKeyOrder)
{
    constexpr int records = 24000;
    ChildList built;
    Model model;
    std::vector<std::unique_ptr<Item>> shuffled;
    for (int number = 1; number <= records; ++number)
    {
        auto made = child(recordTag(number));
        model.emplace(recordTag(number), made.get());
        built.insert(std::move(made));
        shuffled.push_back(child(recordTag(number)));
    }
    expectSame(built, model);
    EXPECT_EQ(std::next(built.find(recordTag(1000)))->first, recordTag(10000));
    EXPECT_EQ(std::next(built.find(recordTag(10009)))->first, recordTag(1001));

    // Reading takes the children as they come and orders them once.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    ChildList read;
    for (auto& made : shuffled)
        read.appendUnordered(std::move(made));
    read.restoreOrder();
    auto readChild = read.begin();
    for (const auto& entry : model)
    {
        ASSERT_EQ(readChild->first, entry.first);
        ++readChild;
    }

    // A merge adds each record after its twin, going through the log in order.
    std::vector<std::pair<std::string, const Item*>> twins;
    for (const auto& entry : model)
        twins.emplace_back(entry.first, nullptr);
    for (auto& twin : twins)
    {
        auto made = child(twin.first);
        twin.second = made.get();
        model.emplace(twin.first, made.get());
        built.insert(std::move(made));
    }
    expectSame(built, model);
    for (const auto& twin : twins)
    {
        const auto range = built.equal_range(twin.first);
        ASSERT_EQ(std::next(range.first)->second.get(), twin.second);
    }
}
/** Moving all children out gives them in child order, each no longer a child, and leaves the list usable. */
TEST(ChildList, ReleasingAllGivesChildOrderAndFreesTheKeys)
{
    ChildList list;
    for (const char* tag : { "Cc", "Aa", "Bb", "Aa" })
        list.insert(child(tag));
    // A child renamed in place keeps its key while it is held.
    list.find("Bb")->second->setTag("Zz");
    ASSERT_EQ(list.count("Bb"), 1u);

    auto released = list.releaseAll();
    EXPECT_TRUE(list.empty());
    std::vector<std::string> tags;
    for (const auto& item : released)
        tags.push_back(item->getTag());
    EXPECT_EQ(tags, (std::vector<std::string> { "Aa", "Aa", "Zz", "Cc" }));

    // Added again, each goes under the tag it has now.
    for (auto& item : released)
        list.insert(std::move(item));
    EXPECT_EQ(list.count("Bb"), 0u);
    EXPECT_EQ(list.count("Zz"), 1u);
    EXPECT_EQ(std::prev(list.end())->first, "Zz");
}
} // namespace
