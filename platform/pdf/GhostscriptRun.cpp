#include "platform/pdf/GhostscriptRun.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <memory>
#include <mutex>

namespace kvpdf
{
namespace
{
// Ghostscript keeps process-wide state: one instance at a time.
std::mutex ghostscriptMutex;

constexpr std::size_t maximumOutput = 1 << 20;

struct InstanceDeleter
{
    void operator()(void* instance) const { gsapi_delete_instance(instance); }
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
    void* created = nullptr;
    if (gsapi_new_instance(&created, nullptr) < 0 || created == nullptr)
    {
        output = "Ghostscript could not be started\n";
        return -1;
    }
    Instance instance(created);
    gsapi_set_stdio_with_handle(instance.get(), readNothing, capture, capture, &output);
    gsapi_set_arg_encoding(instance.get(), GS_ARG_ENCODING_UTF8);

    std::vector<char*> argv;
    std::string programName = "gs";
    argv.push_back(programName.data());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int code = gsapi_init_with_args(instance.get(), static_cast<int>(argv.size() - 1), argv.data());
    const int exitCode = gsapi_exit(instance.get());
    if (code == gs_error_Quit || code == gs_error_Info)
        code = 0;
    return code != 0 ? code : exitCode;
}
} // namespace kvpdf
