#pragma once

#include "tools/portal/RequestRecord.h"

#include <cstddef>
#include <string>

namespace kvportal
{
/** The body part the command line's log keeps unless asked for whole bodies. */
constexpr std::size_t loggedBodyDefault = 4096;

/**
    One record as a line of JSON (no line end): sequence, time, method,
    target, path, route, store, account, name, headers, bodySize, body (base64
    of at most bodyLimit bytes), bodyTruncated, status, replySize, fault and
    durationMs.
*/
std::string requestRecordJson(const RequestRecord& record, std::size_t bodyLimit);
} // namespace kvportal
