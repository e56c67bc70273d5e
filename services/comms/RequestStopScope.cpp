/*
 * Keeps a per-thread chain of scopes, pushed on construction and restored on destruction, so only
 * the innermost scope's test and bell count.
 */
#include "services/comms/RequestStopScope.h"

#include "services/comms/RequestStopBell.h"

#include <utility>

namespace kvcomm
{
namespace
{
thread_local RequestStopScope* innermostScope = nullptr;
} // namespace

RequestStopScope::RequestStopScope(std::function<bool()> stopTest, std::shared_ptr<RequestStopBell> bell)
    : shouldStop(std::move(stopTest)), stopBell(std::move(bell)), outer(innermostScope)
{
    innermostScope = this;
}

RequestStopScope::~RequestStopScope()
{
    innermostScope = outer;
}

bool RequestStopScope::stopRequested()
{
    const RequestStopScope* scope = innermostScope;
    // A scope built with an empty test never asks to stop.
    return scope != nullptr && scope->shouldStop && scope->shouldStop();
}

RequestStopBell* RequestStopScope::bell()
{
    const RequestStopScope* scope = innermostScope;
    // The pointer stays owned by the scope's shared bell.
    return scope != nullptr ? scope->stopBell.get() : nullptr;
}
} // namespace kvcomm
