/*
 * Keeps a per-thread stack of watches: each constructor pushes itself and each destructor restores
 * its outer one, so watches must end in reverse order. record writes only to the innermost.
 */
#include "services/comms/ReplyStatusWatch.h"

namespace kvcomm
{
namespace
{
thread_local ReplyStatusWatch* innermostReplyStatusWatch = nullptr;
} // namespace

ReplyStatusWatch::ReplyStatusWatch() : outer(innermostReplyStatusWatch)
{
    innermostReplyStatusWatch = this;
}

ReplyStatusWatch::~ReplyStatusWatch()
{
    innermostReplyStatusWatch = outer;
}

void ReplyStatusWatch::record(int status)
{
    if (innermostReplyStatusWatch == nullptr)
        return;
    innermostReplyStatusWatch->requestMade = true;
    innermostReplyStatusWatch->httpStatus = status;
}
} // namespace kvcomm
