#pragma once

#include <cstdint>
#include <string>

namespace kvcardkit
{
/**
    A short command APDU as the card receives it: header, optional data,
    optional Le. Four bytes carry no P3; five bytes carry P3 alone, which the
    command decides to read as Le or as an empty Lc (T=0 sends case 1 that
    way); longer commands carry Lc, the data and perhaps Le.
*/
struct CommandApdu
{
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    std::string data;
    /** Bytes the reader accepts back (a P3 or Le of 0 reads as 256); 0 without Le. */
    uint32_t expectedLength = 0;
    bool hasLe = false;
    /** Five bytes whose P3 is 0: no data and Le 256, or case 1 under T=0. */
    bool zeroP3 = false;

    /** Splits the bytes; false when their count does not fit the form. */
    static bool parse(const std::string& bytes, CommandApdu& command);
};
} // namespace kvcardkit
