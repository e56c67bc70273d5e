#include "tools/portal/FaultResponder.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <random>

namespace kvportal
{
namespace
{
constexpr std::size_t fillerChunk = 64 * 1024;

/** Sends the body from where it is held; the holder lives as long as the provider. */
void stream(int status, const std::shared_ptr<const std::string>& body, const std::string& contentType,
            httplib::Response& response)
{
    response.status = status;
    if (body->empty())
    {
        response.set_content(std::string(), contentType.c_str());
        return;
    }
    response.set_content_provider(body->size(), contentType,
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                  });
}

std::size_t plain(PortalReply& reply, httplib::Response& response)
{
    const std::size_t size = reply.body.size();
    stream(reply.status, std::make_shared<const std::string>(std::move(reply.body)), reply.contentType, response);
    return size;
}

std::string randomBytes(std::size_t count)
{
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& value : bytes)
        value = static_cast<char>(byte(generator));
    return bytes;
}
} // namespace

std::size_t writeResponse(PortalReply reply, const std::shared_ptr<const FaultAction>& action,
                          httplib::Response& response, const std::function<bool()>& waitForRelease)
{
    if (action == nullptr || action->kind == FaultAction::Kind::none || action->kind == FaultAction::Kind::hold ||
        action->kind == FaultAction::Kind::transform)
    {
        return plain(reply, response);
    }
    const auto body = std::make_shared<const std::string>(std::move(reply.body));
    switch (action->kind)
    {
    case FaultAction::Kind::status:
        stream(action->statusCode, std::shared_ptr<const std::string>(action, &action->body), "text/plain", response);
        return action->body.size();
    case FaultAction::Kind::rejectBeforeBody:
        // Its caller frames this early answer by the body held in the response.
        response.status = action->statusCode;
        response.set_content(action->body, "text/plain");
        return action->body.size();
    case FaultAction::Kind::empty:
        response.status = action->statusCode;
        return 0;
    case FaultAction::Kind::garbage:
    {
        response.status = 200;
        response.set_content(randomBytes(action->size), "application/octet-stream");
        return action->size;
    }
    case FaultAction::Kind::redirect:
        response.status = action->statusCode;
        response.set_header("Location", action->location);
        response.set_content("moved", "text/plain");
        return 5;
    case FaultAction::Kind::truncate:
    {
        const std::size_t declared =
            std::max<std::size_t>(1, action->declaredLength ? action->declaredLength : body->size());
        const std::size_t sent = std::min({ action->size, body->size(), declared - 1 });
        response.status = reply.status;
        response.set_content_provider(declared, reply.contentType,
                                      [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink)
                                      {
                                          // Returning false closes the connection short of the declared length.
                                          if (offset >= sent)
                                              return false;
                                          return sink.write(body->data() + offset, sent - offset);
                                      });
        return declared;
    }
    case FaultAction::Kind::reset:
    {
        const std::size_t declared =
            std::max<std::size_t>(1, action->declaredLength ? action->declaredLength : body->size());
        response.status = reply.status;
        response.set_content_provider(declared, reply.contentType,
                                      [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return declared;
    }
    case FaultAction::Kind::oversize:
    {
        const std::size_t total = std::max(action->size, body->size());
        response.status = 200;
        response.set_content_provider(std::max<std::size_t>(total, 1), reply.contentType,
                                      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink)
                                      {
                                          if (offset < body->size())
                                              return sink.write(body->data() + offset,
                                                                std::min(length, body->size() - offset));
                                          static const std::string filler(fillerChunk, ' ');
                                          return sink.write(filler.data(), std::min(length, filler.size()));
                                      });
        return total;
    }
    case FaultAction::Kind::stall:
    {
        const std::size_t declared = std::max<std::size_t>(1, body->size());
        response.status = reply.status;
        response.set_content_provider(
            declared, reply.contentType,
            [body, waitForRelease](std::size_t offset, std::size_t length, httplib::DataSink& sink)
            {
                // The status line and headers are out: now nothing until released.
                if (offset == 0 && !waitForRelease())
                    return false;
                if (offset >= body->size())
                    return false;
                return sink.write(body->data() + offset, std::min(length, body->size() - offset));
            });
        return declared;
    }
    default:
        stream(reply.status, body, reply.contentType, response);
        return body->size();
    }
}
} // namespace kvportal
