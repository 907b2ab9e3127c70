#pragma once

#include <QPointer>
#include <QWidget>

namespace zorv {

// A height constraint of a line of a layout file: the line's fixed height.
// A constant of 0 makes the line take no room.
class LayoutConstraint {
public:
    void bind(QWidget* line) { line_ = line; }
    bool isBound() const { return !line_.isNull(); }
    int constant() const { return line_ ? line_->maximumHeight() : 0; }
    void setConstant(int height) {
        if (line_)
            line_->setFixedHeight(height);
    }

private:
    QPointer<QWidget> line_;
};

} // namespace zorv
