/*
 * Encodes a text as a QR symbol with libqrencode and returns it as PNG bytes through qrCodeToPng;
 * the deleter frees the symbol on every path.
 */
#include "views/signatures/QrSymbol.h"

#include "app/qr/QrCodeToPng.h"

#include <qrencode.h>

#include <memory>

namespace
{
struct QrSymbolDeleter
{
    void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};
} // namespace

std::string qrSymbolPng(const std::string& text)
{
    // Minimum version 5, level L, 8-bit hint, case-sensitive.
    const std::unique_ptr<QRcode, QrSymbolDeleter> symbol(
        QRcode_encodeString(text.c_str(), 5, QR_ECLEVEL_L, QR_MODE_8, 1));
    // Encoding failure returns null: the result is empty.
    if (!symbol)
        return {};
    return qrCodeToPng(symbol.get());
}
