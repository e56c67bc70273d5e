#include "platform/pdf/PdfAAnalysis.h"

#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PopplerPages.h"

#include <climits>
#include <memory>
#include <zlib.h>

namespace kvpdf
{
namespace
{
// An object stream is small; a larger one is not searched past this size.
constexpr std::size_t maximumInflated = 16 << 20;

std::string inflateStream(const char* data, std::size_t length)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::string result;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    while (status == Z_OK && result.size() < maximumInflated)
    {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        result.append(chunk, sizeof chunk - stream.avail_out);
        if (stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    inflateEnd(&stream);
    return result;
}
} // namespace

bool pdfContainsToken(const std::string& pdf, const std::string& token)
{
    if (pdf.find(token) != std::string::npos)
        return true;
    static const std::string streamKeyword = "stream";
    static const std::string endKeyword = "endstream";
    std::size_t position = 0;
    while ((position = pdf.find(streamKeyword, position)) != std::string::npos)
    {
        std::size_t start = position + streamKeyword.size();
        const bool isEnd = position >= 3 && pdf.compare(position - 3, 3, "end") == 0;
        position = start;
        if (isEnd)
            continue;
        if (start < pdf.size() && pdf[start] == '\r')
            ++start;
        if (start < pdf.size() && pdf[start] == '\n')
            ++start;
        else
            continue;
        const std::size_t end = pdf.find(endKeyword, start);
        if (end == std::string::npos)
            break;
        if (end > start && inflateStream(pdf.data() + start, end - start).find(token) != std::string::npos)
            return true;
        position = end + endKeyword.size();
    }
    return false;
}

PdfAAnalysis analysePdfA(const std::string& bytes)
{
    PdfAAnalysis analysis;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return analysis;
    // Keeps poppler quiet while it reads the output.
    struct LibraryUse
    {
        LibraryUse() { PageRenderer::initialise(); }
        ~LibraryUse() { PageRenderer::uninitialise(); }
    } libraryUse;
    const PopplerPages* pages = popplerPages();
    if (pages == nullptr)
        return analysis;
    const std::unique_ptr<PopplerDocument> document = pages->open(bytes.data(), static_cast<int>(bytes.size()), "");
    if (document == nullptr)
        return analysis;
    analysis.pageCount = document->pages();
    analysis.opens = analysis.pageCount > 0;
    const std::string metadata = document->metadataLatin1();
    analysis.hasIdentification = metadata.find("pdfaid:part") != std::string::npos;
    analysis.hasOutputIntent = pdfContainsToken(bytes, "/OutputIntents") && pdfContainsToken(bytes, "/GTS_PDFA1");
    return analysis;
}
} // namespace kvpdf
