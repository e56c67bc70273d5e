#pragma once

// The fingerprint picture of the identification window: a GIF89a file built
// into the program (see make_finger_picture.py, which writes FingerPicture.cpp).

#include <cstddef>

namespace kvcard
{
extern const unsigned char fingerPictureGif[];
extern const std::size_t fingerPictureGifSize;
} // namespace kvcard
