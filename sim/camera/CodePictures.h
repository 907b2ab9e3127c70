#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

namespace zorv::sim {

// One code held up to the camera: its symbology, its text and where it
// shows in the upright picture (fractions of the picture; the code keeps its
// own proportions inside that place and is centred there).
struct PlacedCode {
    MetadataObjectType type;
    QString text;
    QRectF where;
};

// The code alone, black on white with a quiet zone, `size` pixels at most;
// null when the encoder refuses the text for the symbology.
QImage drawCode(MetadataObjectType type, const QString& text, const QSize& size);

// A camera picture of `size`: a plain light background with the codes on it.
QImage pictureWithCodes(const QSize& size, const QList<PlacedCode>& codes);

} // namespace zorv::sim
