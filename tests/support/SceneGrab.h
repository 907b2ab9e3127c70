#pragma once

#include <QString>

class QWidget;

namespace zorv::test {

// Writes an image of `widget` as it looks now to "<build>/grabs/<name>.png"
// when the environment variable ZORV_GRAB is set (to 1, or to a folder to
// write to instead), so a person can look at the screens. Answers the file
// written, empty when grabbing is off. Tests never compare the pixels.
QString grabToPng(QWidget* widget, const QString& name);

} // namespace zorv::test
