#include "model/base/keException.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kvdoc
{
namespace
{
// Both threads build exceptions; a replacement and a copy must not interleave.
std::mutex lastErrorMutex;
std::string lastError;

void setLastErrorText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    lastError = text;
}
} // namespace

std::string lastErrorText()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastError;
}

keException::keException() : message("unqualified exception - "), className("exception")
{
    setLastErrorText({});
}

keException::keException(const keException& other)
    : std::exception(other), message(other.message), className(other.className), code(other.code)
{
}

keException& keException::operator=(const keException& other)
{
    if (this != &other)
    {
        textCopy.reset();
        message = other.message;
        className = other.className;
        code = other.code;
    }
    return *this;
}

keException::~keException() = default;

void keException::build(const char* classNameText, int codeValue, const char* format, va_list arguments)
{
    className = classNameText;
    code = codeValue;

    char area[maxFormattedLength + 1];
    const int written = std::vsnprintf(area, sizeof(area), format, arguments);
    if (written < 0)
        area[0] = '\0';

    char codeText[16];
    std::snprintf(codeText, sizeof(codeText), "%03d", code);

    message = "kvdoc::";
    message += className;
    message += "[";
    message += codeText;
    message += "]: ";
    message += area;
    message += "\n";
    setLastErrorText(message);
}

const char* keException::what() const noexcept
{
    if (!textCopy)
    {
        textCopy.reset(new (std::nothrow) char[message.size() + 1]);
        if (!textCopy)
            return "kvdoc::keException: out of memory";
        std::memcpy(textCopy.get(), message.c_str(), message.size() + 1);
    }
    return textCopy.get();
}

#define KVDOC_DEFINE_EXCEPTION(name)                                                                                   \
    name::name(int codeValue, const char* format, ...) : keException()                                                \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        build(#name, codeValue, format, arguments);                           \
        va_end(arguments);                                                                                             \
    }

KVDOC_DEFINE_EXCEPTION(keInvalidOperation)
KVDOC_DEFINE_EXCEPTION(keCorruptedDocument)
KVDOC_DEFINE_EXCEPTION(keSchemaViolation)
KVDOC_DEFINE_EXCEPTION(keInvalidPath)
KVDOC_DEFINE_EXCEPTION(keSystemError)
KVDOC_DEFINE_EXCEPTION(keSmartCardError)
KVDOC_DEFINE_EXCEPTION(keCommunicationError)
KVDOC_DEFINE_EXCEPTION(keSecurityBreach)

#undef KVDOC_DEFINE_EXCEPTION
} // namespace kvdoc
