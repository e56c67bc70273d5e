#include "model/items/ChildKeys.h"

#include <mutex>
#include <unordered_map>

namespace kvdoc
{
namespace
{
struct KeyTable
{
    std::mutex lock;
    std::unordered_map<const Item*, std::string> keys;
};

KeyTable& keyTable()
{
    static KeyTable table;
    return table;
}
} // namespace

void ChildKeys::keep(Item& child, const std::string& key)
{
    KeyTable& table = keyTable();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.keys[&child] = key;
    child.keyKept = true;
}

const std::string& ChildKeys::of(const Item& child)
{
    KeyTable& table = keyTable();
    const std::lock_guard<std::mutex> guard(table.lock);
    return table.keys.at(&child);
}

void ChildKeys::forget(Item& child)
{
    KeyTable& table = keyTable();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.keys.erase(&child);
    child.keyKept = false;
}
} // namespace kvdoc
