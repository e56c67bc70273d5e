#include "tests/gui/RealInput.h"

#include "tests/gui/GuiTestSupport.h"

// After JUCE: Xlib's macros would rename some of its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace guitest
{
namespace
{
// Only ends a hung tool; the tool itself does not wait for the program.
constexpr int toolCapMilliseconds = 60000;

juce::String displayName(const juce::String& display)
{
    return display.isNotEmpty() ? display : juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
}

/** An X connection for the length of one look. */
class XConnection
{
public:
    explicit XConnection(const juce::String& display) : handle(XOpenDisplay(displayName(display).toRawUTF8())) {}
    ~XConnection()
    {
        if (handle != nullptr)
            XCloseDisplay(handle);
    }
    Display* get() const { return handle; }

private:
    Display* handle;
    JUCE_DECLARE_NON_COPYABLE(XConnection)
};

int channelOf(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto top = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / top);
}
/** Where the pointer is on the display's screen; off every screen when it cannot be asked. */
juce::Point<int> pointerPosition(const juce::String& display)
{
    XConnection connection(display);
    if (connection.get() == nullptr)
        return { -1, -1 };
    Window root = 0;
    Window child = 0;
    int x = -1;
    int y = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(connection.get(), DefaultRootWindow(connection.get()), &root, &child, &x, &y, &windowX, &windowY,
                       &buttons))
        return { -1, -1 };
    return { x, y };
}
} // namespace

bool xdotool(const juce::StringArray& arguments, const juce::String& display)
{
    juce::StringArray command { "env", "DISPLAY=" + displayName(display), "xdotool" };
    command.addArray(arguments);
    juce::ChildProcess tool;
    if (!tool.start(command, juce::ChildProcess::wantStdErr))
        return false;
    if (!tool.waitForProcessToFinish(toolCapMilliseconds))
    {
        tool.kill();
        return false;
    }
    return tool.getExitCode() == 0;
}

bool clickAt(juce::Point<int> screenPosition, const juce::String& display)
{
    // The tool's synchronous move waits for the pointer to leave where it was, for 15 s when it is there already.
    if (pointerPosition(display) == screenPosition)
        return xdotool({ "click", "1" }, display);
    return xdotool(
        { "mousemove", "--sync", juce::String(screenPosition.x), juce::String(screenPosition.y), "click", "1" },
        display);
}

namespace
{
/** Whether the X server holds the component's window where the component believes it is. */
bool windowIsWhereItIsShown(const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;
    XConnection connection({});
    if (connection.get() == nullptr)
        return false;
    Window child = 0;
    int x = 0;
    int y = 0;
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    if (!XTranslateCoordinates(connection.get(), window, DefaultRootWindow(connection.get()), 0, 0, &x, &y, &child))
        return false;
    return peer->getBounds().getPosition() == juce::Point<int>(x, y);
}
} // namespace

bool clickOn(const juce::Component& component)
{
    // A window manager moves a new window after it is shown; the window learns of it later, on a loaded machine
    // long after: a click before then lands beside the component.
    if (!pumpMessagesUntil([&] { return windowIsWhereItIsShown(component); }, toolCapMilliseconds))
        return false;
    return clickAt(component.getScreenBounds().getCentre());
}

bool typeText(const juce::String& text)
{
    return xdotool({ "type", "--delay", "30", text });
}

bool pressKeys(const juce::StringArray& keys)
{
    juce::StringArray arguments { "key", "--delay", "30" };
    arguments.addArray(keys);
    return xdotool(arguments);
}

bool windowManagerRuns(const juce::String& display)
{
    XConnection connection(display);
    if (connection.get() == nullptr)
        return false;
    const Atom check = XInternAtom(connection.get(), "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(connection.get(), DefaultRootWindow(connection.get()), check, 0, 1, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
                       items == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

juce::Image screenImage(const juce::String& display)
{
    XConnection connection(display);
    if (connection.get() == nullptr)
        return {};
    auto* x = connection.get();
    const auto root = DefaultRootWindow(x);
    XWindowAttributes attributes {};
    XGetWindowAttributes(x, root, &attributes);
    XImage* shot =
        XGetImage(x, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    {
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < attributes.height; ++row)
            for (int column = 0; column < attributes.width; ++column)
            {
                const auto pixel = XGetPixel(shot, column, row);
                pixels.setPixelColour(column, row,
                                      juce::Colour((juce::uint8)channelOf(pixel, shot->red_mask),
                                                   (juce::uint8)channelOf(pixel, shot->green_mask),
                                                   (juce::uint8)channelOf(pixel, shot->blue_mask)));
            }
    }
    XDestroyImage(shot);
    return image;
}

juce::File saveScreen(const juce::String& name, const juce::String& display)
{
    return saveImage(screenImage(display), name);
}

} // namespace guitest
