#pragma once

#include <cstdarg>
#include <exception>
#include <memory>
#include <string>

namespace kvdoc
{
/**
    The failure type of the whole system: a code, a class name and one
    finished message "kvdoc::<class>[<code>]: <text>\n".

    The formatting constructors take a printf format that must be a constant
    of the program; outside text is always an argument. The formatted text is
    cut to 4999 characters. Building an exception replaces the process-wide
    last error text.
*/
class keException : public std::exception
{
public:
    keException();
    keException(const keException& other);
    keException& operator=(const keException& other);
    ~keException() override;

    /** The message; owned by the exception and stable while it lives. */
    const char* what() const noexcept override;

    int getCode() const noexcept { return code; }
    const std::string& getClassName() const noexcept { return className; }
    const std::string& getMessage() const noexcept { return message; }

    /** The longest formatted text a message holds. */
    static constexpr std::size_t maxFormattedLength = 4999;

protected:
    /** Formats the message as the subclasses' constructors promise. */
    void build(const char* classNameText, int code, const char* format, va_list arguments);

private:
    mutable std::unique_ptr<char[]> textCopy;
    std::string message;
    std::string className;
    int code = 0;
};

/** A copy of the message of the exception built last in the process, or empty. */
std::string lastErrorText();

#define KVDOC_DECLARE_EXCEPTION(name)                                                                                  \
    class name : public keException                                                                                    \
    {                                                                                                                  \
    public:                                                                                                            \
        name(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));                                 \
        name(const name& other) = default;                                                                             \
    };

KVDOC_DECLARE_EXCEPTION(keInvalidOperation)
KVDOC_DECLARE_EXCEPTION(keCorruptedDocument)
KVDOC_DECLARE_EXCEPTION(keSchemaViolation)
KVDOC_DECLARE_EXCEPTION(keInvalidPath)
KVDOC_DECLARE_EXCEPTION(keSystemError)
KVDOC_DECLARE_EXCEPTION(keSmartCardError)
KVDOC_DECLARE_EXCEPTION(keCommunicationError)
KVDOC_DECLARE_EXCEPTION(keSecurityBreach)

#undef KVDOC_DECLARE_EXCEPTION
} // namespace kvdoc
