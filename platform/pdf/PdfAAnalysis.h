#pragma once

#include <string>

namespace kvpdf
{
/** What the check of a produced PDF/A found. */
struct PdfAAnalysis
{
    /** The bytes open as a PDF with at least one page. */
    bool opens = false;
    int pageCount = 0;
    /** The XMP metadata names a PDF/A part (pdfaid:part). */
    bool hasIdentification = false;
    /** The catalog carries an output intent (found in plain or compressed objects). */
    bool hasOutputIntent = false;

    bool isPdfA() const { return opens && hasIdentification && hasOutputIntent; }
};

/** Checks bytes claimed to be a PDF/A; never throws. */
PdfAAnalysis analysePdfA(const std::string& bytes);

/** True when text, or any Flate stream of the PDF in text once inflated, contains token. */
bool pdfContainsToken(const std::string& pdf, const std::string& token);
} // namespace kvpdf
