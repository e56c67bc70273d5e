/*
 * Turns a QR symbol into PNG bytes at the main display's pixel density.
 */
#include "app/qr/QrCodeToPng.h"

#include "app/pdf/MainDisplayResolution.h"
#include "platform/pdf/qr/QrCodePng.h"

std::string qrCodeToPng(const QRcode* symbol)
{
    if (symbol == nullptr)
        return {};
    return kvpdf::qrSymbolToPng(*symbol, mainDisplayDotsPerInch());
}
