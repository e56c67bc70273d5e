// Compiled on its own, in the newest language standard the compiler offers
// (see this folder's CMakeLists.txt): only there does the library grow a
// string without filling it. Nothing here but the standard string, so that
// no inline code of ours is compiled twice under two standards.
#include "security/crypto/UnfilledGrowth.h"

#if defined(TARNIL_STRING_GROWS_UNFILLED) && !defined(__cpp_lib_string_resize_and_overwrite)
#error "The build found resize_and_overwrite at its configure step, but this compile does not offer it"
#endif

namespace kvdoc
{
void growUnfilled(std::string& buffer, std::size_t size)
{
#if defined(__cpp_lib_string_resize_and_overwrite)
    buffer.resize_and_overwrite(size, [](char*, std::size_t length) { return length; });
#else
    buffer.resize(size);
#endif
}

bool growthLeavesBytes()
{
#if defined(__cpp_lib_string_resize_and_overwrite)
    return true;
#else
    return false;
#endif
}
} // namespace kvdoc
