#pragma once

#include <qrencode.h>

#include <memory>
#include <string>

namespace kvpdf
{
struct QrSymbolDeleter
{
    void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};
using QrSymbol = std::unique_ptr<QRcode, QrSymbolDeleter>;

/**
    The QR symbol of a signature link: minimum version 5, error correction L,
    8-bit mode, case kept. Null when the text does not fit.
*/
QrSymbol encodeSignatureLink(const std::string& link);

/** Longest PNG the writer produces; a larger one is refused. */
constexpr std::size_t maximumQrPngBytes = 5000;

/**
    Writes the symbol as a 1-bit palette PNG (black, white; both opaque):
    4 x 4 pixels per module and a quiet zone of 4 modules, so the side is
    (width + 8) * 4 pixels; the pixel density is dotsPerInch as pixels per
    metre. Returns the PNG bytes, empty (with a line on stderr) when the PNG
    cannot be written or would exceed maximumQrPngBytes.
*/
std::string qrSymbolToPng(const QRcode& symbol, int dotsPerInch);
} // namespace kvpdf
