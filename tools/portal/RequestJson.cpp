#include "tools/portal/RequestJson.h"

#include "model/base/ByteCodecs.h"

#include <nlohmann/json.hpp>

#include <ctime>

namespace kvportal
{
namespace
{
std::string utcText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

/** Texts from the wire may hold any byte; JSON takes UTF-8 only. */
std::string printable(const std::string& text)
{
    std::string clean;
    for (const char byte : text)
    {
        const auto code = static_cast<unsigned char>(byte);
        clean += code >= 0x20 && code < 0x7F ? byte : '?';
    }
    return clean;
}
} // namespace

std::string requestRecordJson(const RequestRecord& record, std::size_t bodyLimit)
{
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& header : record.headers)
        headers[printable(header.first)] = printable(header.second);
    const std::string body = record.body.substr(0, bodyLimit);
    const nlohmann::json line = {
        { "sequence", record.sequence },
        { "time", utcText(record.time) },
        { "method", printable(record.method) },
        { "target", printable(record.target) },
        { "path", printable(record.path) },
        { "route", routeId(record.route) },
        { "store", record.store },
        { "account", printable(record.account) },
        { "name", printable(record.name) },
        { "headers", headers },
        { "bodySize", record.bodySize },
        { "body", kvutils::base64Encode(body) },
        { "bodyTruncated", record.bodyTruncated || body.size() < record.bodySize },
        { "status", record.status },
        { "replySize", record.replySize },
        { "fault", printable(record.fault) },
        { "durationMs", record.durationMilliseconds },
    };
    return line.dump();
}
} // namespace kvportal
