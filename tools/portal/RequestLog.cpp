#include "tools/portal/RequestLog.h"

#include <algorithm>

namespace kvportal
{
std::uint64_t RequestLog::begin(RequestRecord record)
{
    std::lock_guard<std::mutex> lock(mutex);
    record.sequence = ++lastSequence;
    record.time = std::chrono::system_clock::now();
    entries.push_back(std::move(record));
    changed.notify_all();
    return lastSequence;
}

RequestRecord* RequestLog::find(std::uint64_t sequence)
{
    // Sequence numbers grow with the entries; a cleared log simply no longer has the record.
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), sequence,
                         [](const RequestRecord& record, std::uint64_t wanted) { return record.sequence < wanted; });
    return found != entries.end() && found->sequence == sequence ? &*found : nullptr;
}

void RequestLog::setBody(std::uint64_t sequence, const std::string& body)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (RequestRecord* record = find(sequence))
    {
        record->bodySize = body.size();
        record->bodyTruncated = body.size() > RequestRecord::bodyLimit;
        record->body = body.substr(0, RequestRecord::bodyLimit);
    }
    changed.notify_all();
}

void RequestLog::complete(std::uint64_t sequence, int status, std::size_t replySize, const std::string& fault,
                          double durationMilliseconds)
{
    RequestRecord completed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        RequestRecord* record = find(sequence);
        if (record == nullptr)
            return;
        record->completed = true;
        record->status = status;
        record->replySize = replySize;
        record->fault = fault;
        record->durationMilliseconds = durationMilliseconds;
        completed = *record;
        changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (sink)
        sink(completed);
}

std::vector<RequestRecord> RequestLog::records() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

std::vector<RequestRecord> RequestLog::since(std::uint64_t sequence) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<RequestRecord> later;
    for (const RequestRecord& record : entries)
    {
        if (record.sequence > sequence)
            later.push_back(record);
    }
    return later;
}

std::optional<RequestRecord> RequestLog::waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex);
    while (true)
    {
        for (const RequestRecord& record : entries)
        {
            if (predicate(record))
                return record;
        }
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            for (const RequestRecord& record : entries)
            {
                if (predicate(record))
                    return record;
            }
            return std::nullopt;
        }
    }
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}

void RequestLog::setSink(Sink newSink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink = std::move(newSink);
}
} // namespace kvportal
