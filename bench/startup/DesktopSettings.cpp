#include "bench/startup/DesktopSettings.h"

#include <X11/Xatom.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace startupbench
{
namespace
{
/** One published setting: an integer or a text. */
struct DesktopSetting
{
    std::string name;
    bool isText = false;
    std::int32_t integer = 0;
    std::string text;
};

enum SettingType : unsigned char
{
    integerType = 0,
    textType = 1
};

void putCard16(std::vector<unsigned char>& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
}

void putCard32(std::vector<unsigned char>& out, std::uint32_t value)
{
    putCard16(out, value & 0xffff);
    putCard16(out, value >> 16);
}

void putPadded(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + (4 - text.size() % 4) % 4, 0);
}

/** The XSETTINGS property value, least significant byte first. */
std::vector<unsigned char> encodeSettings(const std::vector<DesktopSetting>& settings)
{
    std::vector<unsigned char> out { LSBFirst, 0, 0, 0 };
    putCard32(out, 0); // serial
    putCard32(out, static_cast<std::uint32_t>(settings.size()));
    for (const DesktopSetting& setting : settings)
    {
        out.push_back(setting.isText ? textType : integerType);
        out.push_back(0);
        putCard16(out, static_cast<std::uint32_t>(setting.name.size()));
        putPadded(out, setting.name);
        putCard32(out, 0); // last change serial
        if (setting.isText)
        {
            putCard32(out, static_cast<std::uint32_t>(setting.text.size()));
            putPadded(out, setting.text);
        }
        else
            putCard32(out, static_cast<std::uint32_t>(setting.integer));
    }
    return out;
}
} // namespace

void publishDesktopSettings(Display* display)
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window owner = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);
    const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);

    // The values of a stock GNOME session.
    const std::vector<DesktopSetting> settings { { "Net/ThemeName", true, 0, "Adwaita" },
                                                 { "Gdk/WindowScalingFactor", false, 1, "" } };
    const std::vector<unsigned char> value = encodeSettings(settings);
    XChangeProperty(display, owner, property, property, 8, PropModeReplace, value.data(),
                    static_cast<int>(value.size()));

    XSetSelectionOwner(display, selection, owner, CurrentTime);
    if (XGetSelectionOwner(display, selection) != owner)
        throw std::runtime_error("cannot own the XSETTINGS selection");

    // Clients already running learn of the new manager from this message.
    XClientMessageEvent manager {};
    manager.type = ClientMessage;
    manager.window = root;
    manager.message_type = XInternAtom(display, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = static_cast<long>(selection);
    manager.data.l[2] = static_cast<long>(owner);
    XSendEvent(display, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    XSync(display, False);
}
} // namespace startupbench
