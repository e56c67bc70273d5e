/*
 * Shared helpers for the fuzz targets: install the default item format, or print a message and
 * abort.
 */
#include "FuzzDocumentFormat.h"

#include "services/parser/DefaultItemFormat.h"

#include <cstdio>

namespace fuzzsupport
{
void installDocumentFormat()
{
    kvservice::installDefaultItemFormat();
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace fuzzsupport
