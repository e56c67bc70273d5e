#pragma once

#include <cstdint>
#include <string>

namespace kvcardkit
{
/** A command object of the kit: the bytes as the caller gave them. */
struct KitCommand
{
    std::string bytes;
};

/** A card's answer as the kit keeps it: data and the two status bytes. */
struct KitResponse
{
    std::string data;
    uint8_t sw1 = 0;
    uint8_t sw2 = 0;
};
} // namespace kvcardkit
