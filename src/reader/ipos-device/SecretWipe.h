#pragma once

#include <QByteArray>
#include <QString>

namespace zorv::ipos {

// Overwrites a secret held in a Qt container when this container alone holds
// it, then empties the container. A shared buffer is only released: writing
// to it would first copy the secret once more.
inline void wipeSecret(QByteArray& bytes) {
    if (bytes.isDetached())
        bytes.fill('\0');
    bytes = QByteArray();
}

inline void wipeSecret(QString& text) {
    if (text.isDetached())
        text.fill(QLatin1Char('\0'));
    text = QString();
}

} // namespace zorv::ipos
