#include "platform/pdf/PopplerPages.h"

#include <dlfcn.h>

namespace kvpdf
{
const PopplerPages* popplerPages()
{
    // Loaded once, then kept until the process ends; a static's start is thread-safe.
    static const PopplerPages* const pages = []() -> const PopplerPages*
    {
        void* handle = dlopen(TARNIL_POPPLER_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return nullptr;
        auto* entry = reinterpret_cast<decltype(&tarnilPopplerPages)>(dlsym(handle, "tarnilPopplerPages"));
        return entry != nullptr ? entry() : nullptr;
    }();
    return pages;
}
} // namespace kvpdf
