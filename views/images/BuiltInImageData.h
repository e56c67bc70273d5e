#pragma once

// The PNG bytes of the views' built-in pictures, drawn by make_built_in_images.py
// (BuiltInImageData.cpp is its output). Views load them through BuiltInImages.

namespace BuiltInImageData
{
/** The program's logo in the tab bar, 87 x 28. */
extern const unsigned char logoPng[];
extern const int logoPngSize;

/** The journal's arrows, 24 x 24: the first one points back to "Refused", the others forward. */
extern const unsigned char journalArrowFirstPng[];
extern const int journalArrowFirstPngSize;
extern const unsigned char journalArrowPng[];
extern const int journalArrowPngSize;

/** The document-state pictures, 32 x 28, frame n for stored state n + 1. */
extern const unsigned char docState0Png[];
extern const int docState0PngSize;
extern const unsigned char docState1Png[];
extern const int docState1PngSize;
extern const unsigned char docState2Png[];
extern const int docState2PngSize;
extern const unsigned char docState3Png[];
extern const int docState3PngSize;
extern const unsigned char docState4Png[];
extern const int docState4PngSize;
extern const unsigned char docState5Png[];
extern const int docState5PngSize;
extern const unsigned char docState6Png[];
extern const int docState6PngSize;

/** The icons of the journal's addressee flow, 24 x 24, named after their flow code. */
extern const unsigned char flowIcon0Png[];
extern const int flowIcon0PngSize;
extern const unsigned char flowIcon1Png[];
extern const int flowIcon1PngSize;
extern const unsigned char flowIcon11Png[];
extern const int flowIcon11PngSize;
extern const unsigned char flowIcon12Png[];
extern const int flowIcon12PngSize;
extern const unsigned char flowIcon3Png[];
extern const int flowIcon3PngSize;
extern const unsigned char flowIcon13Png[];
extern const int flowIcon13PngSize;
extern const unsigned char flowIcon4Png[];
extern const int flowIcon4PngSize;
} // namespace BuiltInImageData
