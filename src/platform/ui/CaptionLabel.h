#pragma once

#include "platform/ui/Label.h"
#include <QColor>
#include <QFont>

#include <QTextDocument>

#include <optional>

namespace zorv {

// A word-wrapped caption whose text may begin with a name (the "leadText"
// property) that reads apart from the rest: the name on a line of its own in
// the strong ink, the rest below it. The text itself is the label's whole
// text, so whoever reads it sees what was set; without a matching name the
// caption draws as a Label does.
class CaptionLabel : public Label {
    Q_OBJECT

public:
    explicit CaptionLabel(QWidget* parent = nullptr);

    static constexpr const char* leadProperty = "leadText";
    // The name the text starts with, or empty when it starts with none.
    QString lead() const;

    // The name and the rest on the lines they are drawn on, apart by '\n'.
    QString drawnText(int width) const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The two-part text laid out for `width`; false when there is no lead.
    bool layoutSplit(int width) const;

    mutable QTextDocument split_;
    // What split_ was last built from: size hints, height for width and
    // painting ask for the same text many times over, and breaking the text
    // and building the document are the dear parts.
    struct SplitKey {
        QString text;
        QString lead;
        QFont font;
        QColor ink;
        bool operator==(const SplitKey&) const = default;
    };
    mutable std::optional<SplitKey> built_;
    // The text after the name, as it is laid out in split_.
    mutable QString rest_;
};

} // namespace zorv
