/*
 * Builds a button for each entry of the operation table; a click starts the operation without
 * blocking the window, and its response is appended as JSON whenever it comes.
 */
#include "DemoWindow.h"

#include "DemoRunner.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zorv::demo {

DemoWindow::DemoWindow(QWidget* parent) : QWidget(parent), output_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("zorv demo"));
    auto* layout = new QVBoxLayout(this);
    // The click handlers share this one handler, and their connections keep it alive.
    auto handler = std::make_shared<ZorvHandler>();
    for (const DemoOperation& operation : demoOperations()) {
        auto* button = new QPushButton(QString::fromLatin1(operation.name), this);
        layout->addWidget(button);
        // Capturing the operation by reference works because the table is static.
        connect(button, &QPushButton::clicked, this, [this, handler, &operation] {
            output_->appendPlainText(QString::fromLatin1(operation.name) + QStringLiteral(" ..."));
            (handler.get()->*operation.call)(
                demoHeader(), sampleRequestOf(operation),
                [output = QPointer<QPlainTextEdit>(output_)](const ZorvResponseDictionary& r) {
                    // The text box may be destroyed before the answer arrives.
                    if (output)
                        output->appendPlainText(QString::fromUtf8(r.toJson()));
                });
        });
    }
    output_->setReadOnly(true);
    output_->setMinimumSize(480, 240);
    layout->addWidget(output_);
    // The payment and update screens show over this window.
    ZorvHandler::setHostWindow(this);
}

} // namespace zorv::demo
