#pragma once

#include "tools/portal/RequestRecord.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kvportal
{
/**
    The emulator's request log: one record per request in arrival order,
    entered when the request arrives and completed when its reply has gone
    out. Thread-safe; readers get copies.
*/
class RequestLog
{
public:
    using Predicate = std::function<bool(const RequestRecord&)>;
    using Sink = std::function<void(const RequestRecord&)>;

    /** Enters a record; its sequence number and time are set here and returned. */
    std::uint64_t begin(RequestRecord record);
    /** Keeps the body (up to the record's limit). */
    void setBody(std::uint64_t sequence, const std::string& body);
    /** Completes a record and hands it to the sink. */
    void complete(std::uint64_t sequence, int status, std::size_t replySize, const std::string& fault,
                  double durationMilliseconds);

    std::vector<RequestRecord> records() const;
    /** The records with a sequence number above sequence. */
    std::vector<RequestRecord> since(std::uint64_t sequence) const;
    /** The first record (logged already or arriving before the timeout) that the predicate accepts. */
    std::optional<RequestRecord> waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const;
    void clear();

    /** Called (outside the log's lock) with every completed record; empty to stop. */
    void setSink(Sink sink);

private:
    RequestRecord* find(std::uint64_t sequence);

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RequestRecord> entries;
    std::uint64_t lastSequence = 0;
    Sink sink;
    std::mutex sinkMutex;
};
} // namespace kvportal
