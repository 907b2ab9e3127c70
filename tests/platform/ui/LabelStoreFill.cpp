#include "platform/ui/LabelStoreFill.h"

#include "platform/ui/Label.h"

#include <QFont>
#include <QString>

namespace zorv::test {

namespace {

// The `n`th text of `length` characters: `n` written in an alphabet of its
// own, then words, so no two texts of a fill are alike.
QString nthText(qsizetype length, int n) {
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    static const QString words = QStringLiteral(" Insert swipe or tap the card reader again");
    QString made;
    for (int rest = n; made.isEmpty() || rest > 0; rest /= int(alphabet.size()))
        made += alphabet[rest % alphabet.size()];
    while (made.size() < length)
        made += words;
    return made.left(length);
}

} // namespace

void StoreFill::prime(Label& label) const {
    QFont font;
    font.setPixelSize(15);
    label.setWordWrap(wrapped);
    label.setFont(font);
    label.setText(nthText(length + 1, 0));
    label.drawnText(240);
}

void StoreFill::feed(Label& label) const {
    for (int n = 0; n < texts; ++n) {
        label.setText(nthText(length, n));
        label.inkRoom();
        label.drawnText(240);
    }
    label.setText({});
}

std::span<const StoreFill> storeFills() {
    static const StoreFill fills[] = {
        {"short texts", 2, 3800, true},
        {"400 characters", 400, 1200, true},
        {"2,000 characters", 2000, 400, true},
        // Its ink alone is kept: nothing else holds the text.
        {"2,000 characters on one line", 2000, 600, false},
    };
    return fills;
}

} // namespace zorv::test
