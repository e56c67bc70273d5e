// The program's use of poppler, built as a module of its own and loaded at
// its first use.
#include "platform/pdf/PopplerPages.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstdint>
#include <cstring>

namespace kvpdf
{
namespace
{
void ignorePopplerMessage(const std::string&, void*) {}

class Document final : public PopplerDocument
{
public:
    explicit Document(std::unique_ptr<poppler::document> opened) : document(std::move(opened)) {}

    int pages() const override { return document->pages(); }

    bool renderRgb(int pageIndex, float dotsPerInch, RgbPixels& pixels) const override
    {
        if (!poppler::page_renderer::can_render())
            return false;
        std::unique_ptr<poppler::page> page(document->create_page(pageIndex));
        if (page == nullptr)
            return false;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_argb32);
        renderer.set_paper_color(0xffffffff);
        const poppler::image rendered = renderer.render_page(page.get(), dotsPerInch, dotsPerInch);
        if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32)
            return false;

        const int width = rendered.width();
        const int height = rendered.height();
        const int sourceStride = rendered.bytes_per_row();
        const char* source = rendered.const_data();
        pixels.width = width;
        pixels.height = height;
        pixels.bytes.assign(static_cast<std::size_t>(width) * height * 3, 0);
        // Rows are padded: copy row by row. A pixel is a native 32-bit 0xAARRGGBB.
        for (int y = 0; y < height; ++y)
        {
            const char* sourceRow = source + static_cast<std::size_t>(y) * sourceStride;
            std::uint8_t* targetRow = pixels.bytes.data() + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x)
            {
                std::uint32_t pixel;
                std::memcpy(&pixel, sourceRow + static_cast<std::size_t>(x) * 4, sizeof pixel);
                targetRow[x * 3] = static_cast<std::uint8_t>(pixel >> 16);
                targetRow[x * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
                targetRow[x * 3 + 2] = static_cast<std::uint8_t>(pixel);
            }
        }
        return true;
    }

    std::string metadataLatin1() const override { return document->metadata().to_latin1(); }

private:
    std::unique_ptr<poppler::document> document;
};

class Pages final : public PopplerPages
{
public:
    void silence() const override { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); }

    std::unique_ptr<PopplerDocument> open(const char* bytes, int length, const std::string& password) const override
    {
        std::unique_ptr<poppler::document> opened(
            poppler::document::load_from_raw_data(bytes, length, password, password));
        if (opened == nullptr || opened->is_locked())
            return nullptr;
        return std::make_unique<Document>(std::move(opened));
    }
};
} // namespace
} // namespace kvpdf

extern "C" __attribute__((visibility("default"))) const kvpdf::PopplerPages* tarnilPopplerPages()
{
    static const kvpdf::Pages pages;
    return &pages;
}
