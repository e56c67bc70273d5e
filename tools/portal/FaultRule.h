#pragma once

#include "tools/portal/Route.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvportal
{
/** What a fault rule does to a request's reply. */
struct FaultAction
{
    enum class Kind
    {
        /** No change beyond the rule's delay. */
        none,
        /** Any status and a literal body, possibly empty. */
        status,
        /** 200 (or 201, 202) with no body byte. */
        empty,
        /** Declares a length, sends the first bytes of the real reply, closes. */
        truncate,
        /** 200 with a streamed body of size bytes: the real reply, then filler. */
        oversize,
        /** 200 with size random bytes. */
        garbage,
        /** Status line and headers with a declared length, then closes without a body byte. */
        reset,
        /** Sends nothing until released or stopped. */
        hold,
        /** Sends the status line and headers, then nothing until released or stopped. */
        stall,
        /** Answers "Expect: 100-continue" with this status; the body is never read. */
        rejectBeforeBody,
        /** 302 with a Location. */
        redirect,
        /** Changes the real reply (see transform). */
        transform
    };

    Kind kind = Kind::none;
    int statusCode = 200;
    std::string body;
    /** truncate: the bytes sent; oversize, garbage: the body size. */
    std::size_t size = 0;
    /** truncate, reset: the Content-Length declared; 0 means the real reply's length. */
    std::size_t declaredLength = 0;
    std::string location;
    /**
        "append:<text>", "drop-item:<tag>", "keep-items:<tag>,<tag>",
        "duplicate-item:<tag>", "replace-items:<tag>=<items>" (the first
        such item becomes the items given, the others go), "swap-copy:<NAME>", "swap-registration:<NAME>" (that
        copy's notice and journal), "token-owner:<uid>",
        "listing-size:<text>", "listing-name:<text>", "lowercase-names",
        "directory-number-zero", "redate:<tag>" (each such item's
        "DateSigned" moved to another year, as if rewritten after signing),
        and on the registry journal, as another portal may word or keep it:
        "reword-events:<text>" (every event's "Detail" becomes the text,
        "{submission}" in it the notice's submission id) and
        "drop-events:<kind>" (every "Event%N%<kind>").
    */
    std::string transform;

    static FaultAction status(int statusCode, const std::string& body = std::string());
    static FaultAction empty(int statusCode = 200);
    static FaultAction truncate(std::size_t sentBytes, std::size_t declaredLength = 0);
    static FaultAction oversize(std::size_t totalBytes);
    static FaultAction garbage(std::size_t bytes);
    static FaultAction reset(std::size_t declaredLength = 0);
    static FaultAction hold();
    static FaultAction stall();
    static FaultAction rejectBeforeBody(int statusCode, const std::string& body = std::string());
    static FaultAction redirect(const std::string& location);
    static FaultAction transformReply(const std::string& transform);

    /** A short description for the request log ("status 503", "truncate 10 of 200", ...). */
    std::string describe() const;
    /** True for the actions that work on the real reply, which is then always made. */
    bool needsRealReply() const;
};

/** When a rule acts: before the request is handled (nothing changes), or after (a lost reply). */
enum class FaultPhase
{
    before,
    after
};

/**
    A scripted fault. It matches requests by route (Any for all), store,
    account (any id form: dotted, prefixed or banner text) and name; the
    first skip matching requests pass, the next times are faulted (-1:
    always). delayMilliseconds is a wait before replying that never holds
    the state lock.
*/
struct FaultRule
{
    std::uint64_t id = 0;
    Route route = Route::Any;
    /** -1: any store. */
    int store = -1;
    std::string account;
    std::string name;
    int skip = 0;
    int times = 1;
    FaultPhase phase = FaultPhase::before;
    int delayMilliseconds = 0;
    FaultAction action;

    /** Requests that matched so far (the emulator counts them). */
    int matched = 0;

    /** True while the rule still faults requests. */
    bool active() const { return times < 0 || matched < skip + times; }

    /**
        A rule from its JSON form: {"route": "store.list", "store": 1,
        "account": "8.0.0.0.2", "name": "...", "skip": 0, "times": 1,
        "phase": "before" | "after", "delayMs": 0, "action": "status",
        "status": 503, "body": "...", "bytes": N, "length": N, "location":
        "...", "transform": "..."}. Throws std::invalid_argument.
    */
    static FaultRule fromJson(const std::string& text);
    std::string toJson() const;
};
} // namespace kvportal
