#pragma once

/** The built-in PNG pictures of the Signatures view (made by make_signature_images.py). */
namespace signatureimages
{
/** The activity picture while busy: two frames that alternate (90 x 64). */
extern const unsigned char activityBusyImage0Data[];
extern const int activityBusyImage0Size;
extern const unsigned char activityBusyImage1Data[];
extern const int activityBusyImage1Size;
/** The activity picture at rest (90 x 64). */
extern const unsigned char activityRestImageData[];
extern const int activityRestImageSize;
/** The icon of an incoming-document row (56 x 50). */
extern const unsigned char incomingDocumentIconData[];
extern const int incomingDocumentIconSize;
} // namespace signatureimages
