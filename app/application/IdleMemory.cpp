#include "app/application/IdleMemory.h"

#include "model/base/LargeBuffer.h"

namespace
{
// A fraction of the block's idle span: it goes back at most this much late.
const int checkMilliseconds = 15000;
} // namespace

IdleMemory::IdleMemory()
{
    startTimer(checkMilliseconds);
}

IdleMemory::~IdleMemory()
{
    stopTimer();
}

void IdleMemory::timerCallback()
{
    kvdoc::releaseKeptBlockIfIdle();
}
