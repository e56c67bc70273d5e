#pragma once

#include "model/base/LibraryExport.h"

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
class TARNIL_EXPORT keException : public std::exception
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

    // { program only: left out of the document library's installed header
protected:
    /** Formats the message as the subclasses' constructors promise. */
    TARNIL_INTERNAL void build(const char* classNameText, int code, const char* format, va_list arguments);
    // } program only

private:
    mutable std::unique_ptr<char[]> textCopy;
    std::string message;
    std::string className;
    int code = 0;
};

// { program only: left out of the document library's installed header
/** A copy of the message of the exception built last in the process, or empty. */
std::string lastErrorText();
// } program only

#define KVDOC_DECLARE_EXCEPTION(name, visibility)                                                                      \
    class visibility name : public keException                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        name(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));                                 \
        name(const name& other) = default;                                                                             \
    };

// The document library throws these, so their type information leaves it and
// callers catch them; the card and the portal are not in the library.
KVDOC_DECLARE_EXCEPTION(keInvalidOperation, TARNIL_EXPORT)
KVDOC_DECLARE_EXCEPTION(keCorruptedDocument, TARNIL_EXPORT)
KVDOC_DECLARE_EXCEPTION(keSchemaViolation, TARNIL_EXPORT)
KVDOC_DECLARE_EXCEPTION(keInvalidPath, TARNIL_EXPORT)
KVDOC_DECLARE_EXCEPTION(keSystemError, TARNIL_EXPORT)
KVDOC_DECLARE_EXCEPTION(keSecurityBreach, TARNIL_EXPORT)
// { program only: left out of the document library's installed header
KVDOC_DECLARE_EXCEPTION(keSmartCardError, )
KVDOC_DECLARE_EXCEPTION(keCommunicationError, )
// } program only

#undef KVDOC_DECLARE_EXCEPTION
} // namespace kvdoc
