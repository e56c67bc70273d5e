#include "tools/portal/FaultRule.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <utility>

namespace kvportal
{
namespace
{
using Json = nlohmann::json;

const std::array<std::pair<FaultAction::Kind, const char*>, 12> actionNames { {
    { FaultAction::Kind::none, "none" },
    { FaultAction::Kind::status, "status" },
    { FaultAction::Kind::empty, "empty" },
    { FaultAction::Kind::truncate, "truncate" },
    { FaultAction::Kind::oversize, "oversize" },
    { FaultAction::Kind::garbage, "garbage" },
    { FaultAction::Kind::reset, "reset" },
    { FaultAction::Kind::hold, "hold" },
    { FaultAction::Kind::stall, "stall" },
    { FaultAction::Kind::rejectBeforeBody, "rejectBeforeBody" },
    { FaultAction::Kind::redirect, "redirect" },
    { FaultAction::Kind::transform, "transform" },
} };

const char* actionName(FaultAction::Kind kind)
{
    for (const auto& entry : actionNames)
    {
        if (entry.first == kind)
            return entry.second;
    }
    return "none";
}

template <class Value> Value field(const Json& object, const char* key, Value fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    try
    {
        return found->get<Value>();
    }
    catch (const Json::exception&)
    {
        throw std::invalid_argument(std::string("fault rule: '") + key + "' has the wrong type");
    }
}
} // namespace

FaultAction FaultAction::status(int statusCode, const std::string& body)
{
    FaultAction action;
    action.kind = Kind::status;
    action.statusCode = statusCode;
    action.body = body;
    return action;
}

FaultAction FaultAction::empty(int statusCode)
{
    FaultAction action;
    action.kind = Kind::empty;
    action.statusCode = statusCode;
    return action;
}

FaultAction FaultAction::truncate(std::size_t sentBytes, std::size_t declaredLength)
{
    FaultAction action;
    action.kind = Kind::truncate;
    action.size = sentBytes;
    action.declaredLength = declaredLength;
    return action;
}

FaultAction FaultAction::oversize(std::size_t totalBytes)
{
    FaultAction action;
    action.kind = Kind::oversize;
    action.size = totalBytes;
    return action;
}

FaultAction FaultAction::garbage(std::size_t bytes)
{
    FaultAction action;
    action.kind = Kind::garbage;
    action.size = bytes;
    return action;
}

FaultAction FaultAction::reset(std::size_t declaredLength)
{
    FaultAction action;
    action.kind = Kind::reset;
    action.declaredLength = declaredLength;
    return action;
}

FaultAction FaultAction::hold()
{
    FaultAction action;
    action.kind = Kind::hold;
    return action;
}

FaultAction FaultAction::stall()
{
    FaultAction action;
    action.kind = Kind::stall;
    return action;
}

FaultAction FaultAction::rejectBeforeBody(int statusCode, const std::string& body)
{
    FaultAction action;
    action.kind = Kind::rejectBeforeBody;
    action.statusCode = statusCode;
    action.body = body;
    return action;
}

FaultAction FaultAction::redirect(const std::string& location)
{
    FaultAction action;
    action.kind = Kind::redirect;
    action.statusCode = 302;
    action.location = location;
    return action;
}

FaultAction FaultAction::transformReply(const std::string& transform)
{
    FaultAction action;
    action.kind = Kind::transform;
    action.transform = transform;
    return action;
}

std::string FaultAction::describe() const
{
    const std::string name = actionName(kind);
    switch (kind)
    {
    case Kind::status:
    case Kind::empty:
    case Kind::rejectBeforeBody:
        return name + " " + std::to_string(statusCode);
    case Kind::truncate:
        return name + " " + std::to_string(size) + " of " + std::to_string(declaredLength);
    case Kind::oversize:
    case Kind::garbage:
        return name + " " + std::to_string(size);
    case Kind::reset:
        return name + " " + std::to_string(declaredLength);
    case Kind::redirect:
        return name + " " + location;
    case Kind::transform:
        return name + " " + transform.substr(0, transform.find(':'));
    default:
        return name;
    }
}

bool FaultAction::needsRealReply() const
{
    return kind == Kind::none || kind == Kind::hold || kind == Kind::truncate || kind == Kind::oversize ||
           kind == Kind::stall || kind == Kind::transform;
}

FaultRule FaultRule::fromJson(const std::string& text)
{
    Json object;
    try
    {
        object = Json::parse(text);
    }
    catch (const Json::exception& error)
    {
        throw std::invalid_argument(std::string("fault rule: not JSON: ") + error.what());
    }
    if (!object.is_object())
        throw std::invalid_argument("fault rule: must be an object");

    FaultRule rule;
    const std::string route = field<std::string>(object, "route", "*");
    if (!routeFromId(route, rule.route) || rule.route == Route::Unknown)
        throw std::invalid_argument("fault rule: unknown route '" + route + "'");
    rule.store = field<int>(object, "store", -1);
    rule.account = field<std::string>(object, "account", "");
    rule.name = field<std::string>(object, "name", "");
    rule.skip = field<int>(object, "skip", 0);
    rule.times = field<int>(object, "times", 1);
    const std::string phase = field<std::string>(object, "phase", "before");
    if (phase != "before" && phase != "after")
        throw std::invalid_argument("fault rule: phase must be before or after");
    rule.phase = phase == "after" ? FaultPhase::after : FaultPhase::before;
    rule.delayMilliseconds = field<int>(object, "delayMs", 0);
    if (rule.skip < 0 || rule.times < -1 || rule.times == 0 || rule.delayMilliseconds < 0)
        throw std::invalid_argument("fault rule: skip, times or delayMs out of range");

    const std::string action = field<std::string>(object, "action", "none");
    bool known = false;
    for (const auto& entry : actionNames)
    {
        if (action == entry.second)
        {
            rule.action.kind = entry.first;
            known = true;
        }
    }
    if (!known)
        throw std::invalid_argument("fault rule: unknown action '" + action + "'");
    const int defaultStatus = rule.action.kind == FaultAction::Kind::redirect ? 302 : 200;
    rule.action.statusCode = field<int>(object, "status", defaultStatus);
    rule.action.body = field<std::string>(object, "body", "");
    rule.action.size = field<std::size_t>(object, "bytes", 0);
    rule.action.declaredLength = field<std::size_t>(object, "length", 0);
    rule.action.location = field<std::string>(object, "location", "");
    rule.action.transform = field<std::string>(object, "transform", "");
    if (rule.action.statusCode < 100 || rule.action.statusCode > 599)
        throw std::invalid_argument("fault rule: status out of range");
    return rule;
}

std::string FaultRule::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["route"] = routeId(route);
    if (store >= 0)
        object["store"] = store;
    if (!account.empty())
        object["account"] = account;
    if (!name.empty())
        object["name"] = name;
    object["skip"] = skip;
    object["times"] = times;
    object["phase"] = phase == FaultPhase::after ? "after" : "before";
    object["delayMs"] = delayMilliseconds;
    object["action"] = actionName(action.kind);
    object["status"] = action.statusCode;
    object["body"] = action.body;
    object["bytes"] = action.size;
    object["length"] = action.declaredLength;
    object["location"] = action.location;
    object["transform"] = action.transform;
    object["matched"] = matched;
    return object.dump();
}
} // namespace kvportal
