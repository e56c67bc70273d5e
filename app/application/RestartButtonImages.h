#pragma once

/** The restart button's built-in pictures (26 x 22 PNG): normal and mouse-over. */
namespace restartimages
{
extern const unsigned char normalPng[];
extern const int normalPngSize;
extern const unsigned char overPng[];
extern const int overPngSize;
} // namespace restartimages
