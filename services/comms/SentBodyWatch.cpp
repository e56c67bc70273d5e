/*
 * The same per-thread stack as the reply status watch: record overwrites only the innermost watch
 * and does nothing without one.
 */
#include "services/comms/SentBodyWatch.h"

namespace kvcomm
{
namespace
{
thread_local SentBodyWatch* innermostWatch = nullptr;
} // namespace

SentBodyWatch::SentBodyWatch() : outer(innermostWatch)
{
    innermostWatch = this;
}

SentBodyWatch::~SentBodyWatch()
{
    innermostWatch = outer;
}

void SentBodyWatch::record(bool bodyLeftWhole)
{
    if (innermostWatch != nullptr)
        innermostWatch->whole = bodyLeftWhole;
}
} // namespace kvcomm
