#pragma once

#include <qrencode.h>

#include <string>

/**
    The PNG image of a QR symbol (read only; the caller frees it): 4 x 4
    pixels a module, a 4-module white quiet zone, 1-bit black and white
    palette, the main display's resolution as its pixel density. Empty when
    the image cannot be written. Message thread only.
*/
std::string qrCodeToPng(const QRcode* symbol);
