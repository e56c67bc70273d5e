#include "services/comms/RequestStopScope.h"

#include <utility>

namespace kvcomm
{
namespace
{
thread_local RequestStopScope* innermostScope = nullptr;
} // namespace

RequestStopScope::RequestStopScope(std::function<bool()> stopTest)
    : shouldStop(std::move(stopTest)), outer(innermostScope)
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
    return scope != nullptr && scope->shouldStop && scope->shouldStop();
}
} // namespace kvcomm
