#include "app/control/QuitWithWakeUp.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quitwithwakeup
{
namespace
{
#if JUCE_LINUX
/** A pipe among the descriptors the message loop waits on: a byte written to it ends one wait. */
class WakeUpPipe
{
public:
    WakeUpPipe()
    {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback(ends[0],
                                                 [](int fd)
                                                 {
                                                     char bytes[64];
                                                     while (::read(fd, bytes, sizeof bytes) > 0)
                                                     {
                                                     }
                                                 });
        open = true;
    }

    ~WakeUpPipe()
    {
        if (!open)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(ends[0]);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void wake()
    {
        const char byte = 1;
        if (open)
            juce::ignoreUnused(::write(ends[1], &byte, 1));
    }

private:
    int ends[2] = { -1, -1 };
    bool open = false;
};

/** Lives until the message manager goes, and so goes before the loop's descriptors. */
class WakeUp : public juce::DeletedAtShutdown
{
public:
    ~WakeUp() override { clearSingletonInstance(); }
    WakeUpPipe pipe;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(WakeUp)
};
JUCE_IMPLEMENT_SINGLETON(WakeUp)
#endif
} // namespace

void quit()
{
    juce::JUCEApplicationBase::quit();
#if JUCE_LINUX
    // Written now, read once the handler that asked has returned and the loop waits again.
    WakeUp::getInstance()->pipe.wake();
#endif
}

} // namespace quitwithwakeup
