#include "model/base/UnfilledGrowth.h"

namespace kvdoc
{
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
namespace
{
// The string's own length setter, which writes only the terminator; reached
// through an explicit instantiation, where access is not checked.
using LengthSetter = void (std::string::*)(std::string::size_type);
LengthSetter lengthSetter();

template <LengthSetter setter> struct LengthSetterAccess
{
    friend LengthSetter lengthSetter() { return setter; }
};
template struct LengthSetterAccess<&std::string::_M_set_length>;
} // namespace

void lengthenUnfilled(std::string& text, std::size_t length)
{
    if (length <= text.size())
        return;
    text.reserve(length);
    (text.*lengthSetter())(length);
}
#else
void lengthenUnfilled(std::string& text, std::size_t length)
{
    if (length > text.size())
        text.resize(length);
}
#endif
} // namespace kvdoc
