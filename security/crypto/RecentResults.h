#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kvdoc
{
/**
    The last few results of a pure function of a byte string, for the key
    work a card session repeats on every operation (the same public key is
    encoded and decoded each time). Safe to share between threads; a value
    is handed out by copy, so it must be cheap to copy or shared.
*/
template <typename Value, std::size_t Capacity = 4> class RecentResults
{
public:
    std::optional<Value> find(const std::string& input) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const Entry& entry : entries)
            if (entry.used && entry.input == input)
                return entry.value;
        return std::nullopt;
    }

    void remember(const std::string& input, Value value)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Entry& entry = entries[next];
        entry.input = input;
        entry.value = std::move(value);
        entry.used = true;
        next = (next + 1) % Capacity;
    }

private:
    struct Entry
    {
        std::string input;
        Value value {};
        bool used = false;
    };

    mutable std::mutex mutex;
    std::array<Entry, Capacity> entries {};
    std::size_t next = 0;
};
} // namespace kvdoc
