// Card images are files people edit and pass in TARNIL_CARD_IMAGE: any bytes
// must either load into a card the emulator can serve or be refused.

#include "platform/cardkit/CardEmulator.h"
#include "platform/cardkit/CardImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kvcardkit;
    CardImage image;
    try
    {
        image = CardImage::fromJson(std::string(reinterpret_cast<const char*>(data), size));
    }
    catch (const CardImageError&)
    {
        return 0;
    }

    // What loads writes back and loads again the same.
    const std::string written = image.toJson();
    if (CardImage::fromJson(written).toJson() != written)
        std::abort();

    CardEmulator card(image);
    const std::string commands[] = {
        std::string("\x00\xA4\x00\x04\x02\x3F\x00\x00", 8),
        std::string("\x00\xC0\x00\x00\x00", 5),
        std::string("\x00\xA4\x00\x04\x02\x00\xBE\x00", 8),
        std::string("\x00\xA4\x00\x0C\x02\x00\xC1", 7),
        std::string("\x00\xB0\x00\x00\x00", 5),
        std::string("\x00\x20\x00\x08\x00", 5),
        std::string("\x00\xCA\x9F\x7F\x00", 5),
        std::string("\x00\xCA\x01\x08\x00", 5),
        std::string("\x00\x22\x41\xB6\x03\x84\x01\x01", 8),
    };
    for (const std::string& command : commands)
        if (card.transmit(command).size() < 2)
            std::abort();
    return 0;
}
