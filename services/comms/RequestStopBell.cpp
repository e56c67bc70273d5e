#include "services/comms/RequestStopBell.h"

#include <utility>

namespace kvcomm
{
void RequestStopBell::ring()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (wake)
        wake();
}

RequestStopBell::Listening::Listening(RequestStopBell* listenedBell, std::function<void()> wakeRequest)
    : bell(listenedBell)
{
    if (bell == nullptr)
        return;
    std::lock_guard<std::mutex> guard(bell->mutex);
    bell->wake = std::move(wakeRequest);
}

RequestStopBell::Listening::~Listening()
{
    if (bell == nullptr)
        return;
    // Under the bell's lock: a ring never calls into a request that has ended.
    std::lock_guard<std::mutex> guard(bell->mutex);
    bell->wake = nullptr;
}
} // namespace kvcomm
