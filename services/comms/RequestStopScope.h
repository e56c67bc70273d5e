#pragma once

#include <functional>
#include <memory>

namespace kvcomm
{
class RequestStopBell;

/**
    Lets portal requests made on the current thread stop early: while a
    scope lives, every request on its thread asks shouldStop about once a
    second (and on every transfer step) and abandons the transfer when it
    answers true. Such a request returns the result class 0 (other
    failure) with the message "request stopped [CURL code 42]".

    A background job opens one around its work with its own exit test, so
    that stopping the background work never waits for a slow portal; with a
    bell, whoever stops the job rings it and the waiting request looks at
    the test at once. Scopes nest; the innermost one counts.
*/
class RequestStopScope
{
public:
    explicit RequestStopScope(std::function<bool()> shouldStop, std::shared_ptr<RequestStopBell> bell = {});
    ~RequestStopScope();

    RequestStopScope(const RequestStopScope&) = delete;
    RequestStopScope& operator=(const RequestStopScope&) = delete;

    /** True when the innermost scope of this thread asks to stop; false without a scope. */
    static bool stopRequested();
    /** The bell of the innermost scope of this thread; null without one. */
    static RequestStopBell* bell();

private:
    std::function<bool()> shouldStop;
    std::shared_ptr<RequestStopBell> stopBell;
    RequestStopScope* outer;
};
} // namespace kvcomm
