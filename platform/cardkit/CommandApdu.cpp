/*
 * Splits raw command bytes into header, data and Le by their count alone: four bytes are the
 * header only, five add a lone P3, and longer ones must hold exactly Lc data bytes, with or
 * without one trailing Le byte.
 */
#include "platform/cardkit/CommandApdu.h"

namespace kvcardkit
{
bool CommandApdu::parse(const std::string& bytes, CommandApdu& command)
{
    if (bytes.size() < 4)
        return false;
    command = CommandApdu();
    command.cla = static_cast<uint8_t>(bytes[0]);
    command.ins = static_cast<uint8_t>(bytes[1]);
    command.p1 = static_cast<uint8_t>(bytes[2]);
    command.p2 = static_cast<uint8_t>(bytes[3]);
    if (bytes.size() == 4)
        return true;
    const uint32_t p3 = static_cast<uint8_t>(bytes[4]);
    if (bytes.size() == 5)
    {
        command.hasLe = true;
        command.expectedLength = p3 == 0 ? 256 : p3;
        command.zeroP3 = p3 == 0;
        return true;
    }
    // An Lc of 0 followed by more bytes fits no short form, so the command is refused.
    if (p3 == 0)
        return false;
    if (bytes.size() == 5 + p3)
    {
        command.data = bytes.substr(5, p3);
        return true;
    }
    if (bytes.size() == 6 + p3)
    {
        command.data = bytes.substr(5, p3);
        const uint32_t le = static_cast<uint8_t>(bytes.back());
        command.hasLe = true;
        command.expectedLength = le == 0 ? 256 : le;
        return true;
    }
    return false;
}
} // namespace kvcardkit
