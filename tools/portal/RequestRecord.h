#pragma once

#include "tools/portal/Route.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvportal
{
/** One request as the emulator saw it and answered it. */
struct RequestRecord
{
    /** Bodies are kept up to this size; bodyTruncated tells when one was longer. */
    static constexpr std::size_t bodyLimit = std::size_t(16) << 20;

    std::uint64_t sequence = 0;
    std::chrono::system_clock::time_point time;
    std::string method;
    /** The request target as it came, percent escapes and query included. */
    std::string target;
    /** The decoded path. */
    std::string path;
    Route route = Route::Unknown;
    int store = -1;
    /** The account as the path names it (user id or banner text). */
    std::string account;
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::size_t bodySize = 0;
    bool bodyTruncated = false;

    // Filled when the reply has gone out.
    bool completed = false;
    int status = 0;
    std::size_t replySize = 0;
    /** The fault applied, described; empty when none. */
    std::string fault;
    double durationMilliseconds = 0;

    /** The first header of that name (compared without regard to case); empty when absent. */
    std::string header(const std::string& name) const;
};
} // namespace kvportal
