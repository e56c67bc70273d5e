#include "StrandedInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
// The framework's own X connection: its internal headers, with the X headers they expect before them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/native/x11/juce_linux_X11_Symbols.h>
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>
#endif

namespace strandedinput
{
namespace
{
#if JUCE_LINUX
::Display* display()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

/** Looks every few milliseconds; a look costs no request to the server. */
class Watch : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    Watch() { startTimer(intervalMilliseconds); }
    ~Watch() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void timerCallback() override
    {
        auto* connection = display();
        if (connection == nullptr || queuedEvents() == 0)
            return;
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
            juce::X11Symbols::getInstance()->xConnectionNumber(connection));
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(Watch)

private:
    static constexpr int intervalMilliseconds = 25;
};
JUCE_IMPLEMENT_SINGLETON(Watch)
#endif
} // namespace

void watch()
{
#if JUCE_LINUX
    Watch::getInstance();
#endif
}

int queuedEvents()
{
#if JUCE_LINUX
    auto* connection = display();
    if (connection == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(connection, QueuedAlready);
#else
    return 0;
#endif
}

void roundTrip()
{
#if JUCE_LINUX
    auto* connection = display();
    if (connection == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync(connection, False);
#endif
}
} // namespace strandedinput
