#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kvinterfaces
{
/**
    The community part of a directory person: four texts, which the
    directory leaves empty, and the banner's CC and PX numbers, from which
    the person pop-up packs the banner again. Held by shared pointers.
*/
class Community
{
public:
    static constexpr std::size_t textCount = 4;

    Community() = default;
    Community(uint32_t ccValue, uint32_t pxValue) : cc(ccValue), px(pxValue) {}

    std::u16string getText(std::size_t index) const { return index < textCount ? texts[index] : std::u16string(); }
    void setText(std::size_t index, const std::u16string& value)
    {
        if (index < textCount)
            texts[index] = value;
    }

    uint32_t getCC() const { return cc; }
    uint32_t getPX() const { return px; }
    void setCC(uint32_t value) { cc = value; }
    void setPX(uint32_t value) { px = value; }

private:
    std::array<std::u16string, textCount> texts;
    uint32_t cc = 0;
    uint32_t px = 0;
};
} // namespace kvinterfaces
