// The libcurl entry points the program uses, with libcurl itself loaded at the
// first transfer. libcurl brings some thirty libraries (TLS, Kerberos, LDAP,
// SSH...) whose loading and set-up would otherwise delay every start, while
// the portal is first reached after the window shows.
//
// curl_global_init is held back until the library loads, then passed on
// before the first handle is made; libcurl's own set-up is safe to run on any
// thread.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace
{
struct CurlEntryPoints
{
    CURLcode (*globalInit)(long) = nullptr;
    void (*globalCleanup)() = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMcode (*multiWakeup)(CURLM*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
};

struct CurlLoader
{
    std::mutex mutex;
    CurlEntryPoints entryPoints;
    std::atomic<const CurlEntryPoints*> loaded { nullptr };
    bool loadFailed = false;
    // Initialisations asked for before the library loaded, not yet undone by a cleanup.
    int heldInitialisations = 0;
    long heldFlags = 0;
};

CurlLoader& loader()
{
    static CurlLoader instance;
    return instance;
}

template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

/** The loaded library's entry points, loading it on the first call; null when it cannot be loaded. */
const CurlEntryPoints* entryPoints()
{
    CurlLoader& state = loader();
    if (const CurlEntryPoints* ready = state.loaded.load(std::memory_order_acquire))
        return ready;
    std::lock_guard<std::mutex> guard(state.mutex);
    if (const CurlEntryPoints* ready = state.loaded.load(std::memory_order_relaxed))
        return ready;
    if (state.loadFailed)
        return nullptr;
    void* library = dlopen(TARNIL_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    CurlEntryPoints& found = state.entryPoints;
    const bool complete = library != nullptr && resolve(library, "curl_global_init", found.globalInit) &&
                          resolve(library, "curl_global_cleanup", found.globalCleanup) &&
                          resolve(library, "curl_easy_init", found.easyInit) &&
                          resolve(library, "curl_easy_cleanup", found.easyCleanup) &&
                          resolve(library, "curl_easy_perform", found.easyPerform) &&
                          resolve(library, "curl_easy_setopt", found.easySetopt) &&
                          resolve(library, "curl_easy_getinfo", found.easyGetinfo) &&
                          resolve(library, "curl_multi_init", found.multiInit) &&
                          resolve(library, "curl_multi_cleanup", found.multiCleanup) &&
                          resolve(library, "curl_multi_add_handle", found.multiAddHandle) &&
                          resolve(library, "curl_multi_remove_handle", found.multiRemoveHandle) &&
                          resolve(library, "curl_multi_perform", found.multiPerform) &&
                          resolve(library, "curl_multi_poll", found.multiPoll) &&
                          resolve(library, "curl_multi_wakeup", found.multiWakeup) &&
                          resolve(library, "curl_multi_info_read", found.multiInfoRead);
    if (!complete)
    {
        // Every transfer then fails as one whose set-up failed; nothing else of the program depends on it.
        state.loadFailed = true;
        if (library != nullptr)
            dlclose(library);
        return nullptr;
    }
    for (; state.heldInitialisations > 0; --state.heldInitialisations)
        found.globalInit(state.heldFlags);
    state.loaded.store(&found, std::memory_order_release);
    return &found;
}

/** The entry points once the library has loaded, without loading it: a handle exists only after the load. */
const CurlEntryPoints* loadedEntryPoints()
{
    return loader().loaded.load(std::memory_order_acquire);
}
} // namespace

// The signatures are libcurl's own, whose last named parameter before the variable ones is an enumeration: clang
// warns that va_start on it is undefined, as it would on libcurl's own definitions; the ABI passes both as int.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C"
{
    CURLcode curl_global_init(long flags)
    {
        CurlLoader& state = loader();
        std::lock_guard<std::mutex> guard(state.mutex);
        if (const CurlEntryPoints* ready = state.loaded.load(std::memory_order_relaxed))
            return ready->globalInit(flags);
        ++state.heldInitialisations;
        state.heldFlags |= flags;
        return CURLE_OK;
    }

    void curl_global_cleanup(void)
    {
        CurlLoader& state = loader();
        std::lock_guard<std::mutex> guard(state.mutex);
        if (const CurlEntryPoints* ready = state.loaded.load(std::memory_order_relaxed))
            ready->globalCleanup();
        else if (state.heldInitialisations > 0 && --state.heldInitialisations == 0)
            state.heldFlags = 0;
    }

    CURL* curl_easy_init(void)
    {
        const CurlEntryPoints* ready = entryPoints();
        return ready != nullptr ? ready->easyInit() : nullptr;
    }

    void curl_easy_cleanup(CURL* handle)
    {
        if (const CurlEntryPoints* ready = loadedEntryPoints())
            ready->easyCleanup(handle);
    }

    CURLcode curl_easy_perform(CURL* handle)
    {
        const CurlEntryPoints* ready = entryPoints();
        return ready != nullptr ? ready->easyPerform(handle) : CURLE_FAILED_INIT;
    }

    CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
    {
        const CurlEntryPoints* ready = entryPoints();
        if (ready == nullptr)
            return CURLE_FAILED_INIT;
        // The option's number tells the type of its one argument, which is passed on as that type.
        va_list arguments;
        va_start(arguments, option);
        CURLcode result = CURLE_OK;
        if (option < CURLOPTTYPE_OBJECTPOINT)
            result = ready->easySetopt(handle, option, va_arg(arguments, long));
        else if (option < CURLOPTTYPE_FUNCTIONPOINT)
            result = ready->easySetopt(handle, option, va_arg(arguments, void*));
        else if (option < CURLOPTTYPE_OFF_T)
            result = ready->easySetopt(handle, option, va_arg(arguments, void (*)()));
        else if (option < CURLOPTTYPE_BLOB)
            result = ready->easySetopt(handle, option, va_arg(arguments, curl_off_t));
        else
            result = ready->easySetopt(handle, option, va_arg(arguments, void*));
        va_end(arguments);
        return result;
    }

    CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
    {
        const CurlEntryPoints* ready = entryPoints();
        if (ready == nullptr)
            return CURLE_FAILED_INIT;
        // Every item is read through a pointer.
        va_list arguments;
        va_start(arguments, info);
        void* destination = va_arg(arguments, void*);
        va_end(arguments);
        return ready->easyGetinfo(handle, info, destination);
    }

    CURLM* curl_multi_init(void)
    {
        const CurlEntryPoints* ready = entryPoints();
        return ready != nullptr ? ready->multiInit() : nullptr;
    }

    CURLMcode curl_multi_cleanup(CURLM* multi)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiCleanup(multi) : CURLM_BAD_HANDLE;
    }

    CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
    }

    CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
    }

    CURLMcode curl_multi_perform(CURLM* multi, int* running)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiPerform(multi, running) : CURLM_BAD_HANDLE;
    }

    CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMilliseconds,
                              int* ready)
    {
        const CurlEntryPoints* loaded = loadedEntryPoints();
        return loaded != nullptr ? loaded->multiPoll(multi, extra, extraCount, timeoutMilliseconds, ready)
                                 : CURLM_BAD_HANDLE;
    }

    CURLMcode curl_multi_wakeup(CURLM* multi)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiWakeup(multi) : CURLM_BAD_HANDLE;
    }

    CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
    {
        const CurlEntryPoints* ready = loadedEntryPoints();
        return ready != nullptr ? ready->multiInfoRead(multi, left) : nullptr;
    }
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
