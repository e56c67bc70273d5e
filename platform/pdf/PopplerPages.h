#pragma once

#include "platform/pdf/PageRenderer.h"

#include <memory>
#include <string>

namespace kvpdf
{
/** One PDF opened by poppler: its bytes must outlive it. */
class PopplerDocument
{
public:
    virtual ~PopplerDocument() = default;
    virtual int pages() const = 0;
    /** The page (0-based) at the resolution, as 8-bit RGB; false when it cannot be rendered. */
    virtual bool renderRgb(int pageIndex, float dotsPerInch, RgbPixels& pixels) const = 0;
    /** The document's XMP metadata in Latin-1. */
    virtual std::string metadataLatin1() const = 0;
};

/**
    What the program uses of poppler. It lives in a module of its own,
    loaded at its first use (popplerPages), since poppler and the many
    libraries it needs would slow every start for holders who never look at
    a PDF.
*/
class PopplerPages
{
public:
    virtual ~PopplerPages() = default;
    /** Keeps poppler from printing its messages. */
    virtual void silence() const = 0;
    /** The document, or null when the bytes are corrupt or the password does not unlock them. */
    virtual std::unique_ptr<PopplerDocument> open(const char* bytes, int length, const std::string& password) const = 0;
};

/** The module, loaded on the first call; null when it cannot be loaded. */
const PopplerPages* popplerPages();
} // namespace kvpdf

/** The module's one entry point, found by name. */
extern "C" const kvpdf::PopplerPages* tarnilPopplerPages();
