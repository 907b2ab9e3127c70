#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zorv::demo {

// A button per public operation; each runs with the demo's header and sample
// request values and shows the response.
class DemoWindow : public QWidget {
public:
    explicit DemoWindow(QWidget* parent = nullptr);

private:
    QPlainTextEdit* output_;
};

} // namespace zorv::demo
