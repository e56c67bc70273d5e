#pragma once

#include <X11/Xlib.h>

namespace startupbench
{
/**
    Makes the display look like a desktop session's: a client owns the
    XSETTINGS selection of screen 0 and publishes the theme and the window
    scale, as a session's settings daemon does. Without it a toolkit asks
    its own fallbacks (child processes) at start-up, which a desktop never
    makes it do. The window lives as long as the connection it is made on.
*/
void publishDesktopSettings(Display* display);
} // namespace startupbench
