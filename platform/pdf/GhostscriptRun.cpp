#include "platform/pdf/GhostscriptRun.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace kvpdf
{
namespace
{
// Ghostscript keeps process-wide state: one instance at a time.
std::mutex ghostscriptMutex;

constexpr std::size_t maximumOutput = 1 << 20;

/**
    Ghostscript and the many libraries it needs are loaded at the first run,
    not at the program's start, which they would slow for every holder; they
    then stay loaded until the process ends.
*/
struct GhostscriptLibrary
{
    GhostscriptLibrary()
    {
        handle = dlopen(TARNIL_GHOSTSCRIPT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        complete = find(newInstance, "gsapi_new_instance") && find(deleteInstance, "gsapi_delete_instance") &&
                   find(setStdio, "gsapi_set_stdio_with_handle") && find(setArgEncoding, "gsapi_set_arg_encoding") &&
                   find(initWithArgs, "gsapi_init_with_args") && find(exit, "gsapi_exit");
    }

    template <class Function> bool find(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(dlsym(handle, name));
        return function != nullptr;
    }

    void* handle = nullptr;
    bool complete = false;
    decltype(gsapi_new_instance)* newInstance = nullptr;
    decltype(gsapi_delete_instance)* deleteInstance = nullptr;
    decltype(gsapi_set_stdio_with_handle)* setStdio = nullptr;
    decltype(gsapi_set_arg_encoding)* setArgEncoding = nullptr;
    decltype(gsapi_init_with_args)* initWithArgs = nullptr;
    decltype(gsapi_exit)* exit = nullptr;
};

/** The loaded library, or null when it cannot be loaded; called under the run lock. */
const GhostscriptLibrary* ghostscript()
{
    static const GhostscriptLibrary library;
    return library.complete ? &library : nullptr;
}

struct InstanceDeleter
{
    void operator()(void* instance) const { ghostscript()->deleteInstance(instance); }
};
using Instance = std::unique_ptr<void, InstanceDeleter>;

int readNothing(void*, char*, int)
{
    return 0;
}

int capture(void* handle, const char* text, int length)
{
    auto* output = static_cast<std::string*>(handle);
    if (length > 0 && output->size() < maximumOutput)
        output->append(text, static_cast<std::size_t>(length));
    return length;
}
} // namespace

GhostscriptRun::GhostscriptRun(std::vector<std::string> runArguments) : arguments(std::move(runArguments)) {}

int GhostscriptRun::run()
{
    std::lock_guard<std::mutex> lock(ghostscriptMutex);
    output.clear();
    const GhostscriptLibrary* library = ghostscript();
    void* created = nullptr;
    if (library == nullptr || library->newInstance(&created, nullptr) < 0 || created == nullptr)
    {
        output = "Ghostscript could not be started\n";
        return -1;
    }
    Instance instance(created);
    library->setStdio(instance.get(), readNothing, capture, capture, &output);
    library->setArgEncoding(instance.get(), GS_ARG_ENCODING_UTF8);

    std::vector<char*> argv;
    std::string programName = "gs";
    argv.push_back(programName.data());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int code = library->initWithArgs(instance.get(), static_cast<int>(argv.size() - 1), argv.data());
    const int exitCode = library->exit(instance.get());
    if (code == gs_error_Quit || code == gs_error_Info)
        code = 0;
    return code != 0 ? code : exitCode;
}
} // namespace kvpdf
