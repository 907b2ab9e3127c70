#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>

namespace zorv {

// Reads codes in one frame with the decoder, limited to a window of the
// frame and to the enabled symbologies.
//
// Symbologies that one decoder format serves are told apart by their check
// character: an interleaved 2 of 5 symbol of 14 digits whose last digit is
// the GS1 check digit of the others is an ITF14 code, and a Code 39 symbol
// whose last character is the modulo-43 check of the others is a Code 39
// mod 43 code (its text without the check character). Such a symbol is
// reported as the more specific type when that type is enabled, else as
// the plain one when that is enabled, else not at all.
namespace BarcodeDecoder {

// The window of an upright picture of `size` that a rect of interest in the
// camera's sensor coordinates covers. The sensor lies a quarter turn from
// the upright picture, as a phone's back camera does in portrait: sensor x
// runs down the picture and sensor y from its right edge to its left, so the
// picture's window is (1 - y - height, x, height, width) of the rect.
QRect windowInPicture(const QSize& size, const QRectF& rectOfInterest);

// The codes of `types` found in the window; nothing for no type (the
// decoder is not run: it would read an empty set as every format). Types
// the decoder does not read (see reads()) are left out.
QList<MetadataObject> decode(const QImage& frame, const QRectF& rectOfInterest,
                             const QList<MetadataObjectType>& types);

// Whether codes of `type` are read at all. A symbology on which the linked
// decoder version is known to read outside its memory is not: its pictures
// are never handed to the decoder.
bool reads(MetadataObjectType type);

// Whether `digits` is 14 digits ending in the GS1 check digit of the others.
bool isItf14(const QString& digits);
// Whether the last character of `text` is the modulo-43 check of the others.
bool hasMod43CheckCharacter(const QString& text);

} // namespace BarcodeDecoder

} // namespace zorv
