#include "tests/gui/SettledSize.h"

#include "tests/gui/GuiTestSupport.h"

// After JUCE: Xlib's macros would rename some of its names.
#include <X11/Xlib.h>

#include <memory>

namespace guitest
{
namespace
{
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
} // namespace

juce::Rectangle<int> serverSize(juce::ComponentPeer& peer)
{
    // Message thread only, as the peer is; kept for the process, which looks often while it waits.
    static const std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toRawUTF8()));
    if (display == nullptr)
        return {};
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const auto window = static_cast<Window>(reinterpret_cast<juce::pointer_sized_uint>(peer.getNativeHandle()));
    if (XGetGeometry(display.get(), window, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return {};
    return { int(width), int(height) };
}

bool resizeSettled(juce::Component& component, int width, int height, int timeoutMilliseconds)
{
    component.setSize(width, height);
    auto* top = component.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return true;
    // What the window asked the server for, before any notice is handled.
    const auto topSize = top->getBounds().withZeroOrigin();
    const auto scale = peer->getPlatformScaleFactor();
    const juce::Rectangle<int> asked(juce::roundToInt(topSize.getWidth() * scale),
                                     juce::roundToInt(topSize.getHeight() * scale));
    return pumpMessagesUntil(
        [&]
        {
            return serverSize(*peer) == asked && top->getBounds().withZeroOrigin() == topSize &&
                   component.getWidth() == width && component.getHeight() == height;
        },
        timeoutMilliseconds);
}

} // namespace guitest
