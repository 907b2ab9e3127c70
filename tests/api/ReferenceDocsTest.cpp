// The operations reference a merchant's developer reads names every key,
// error code and payment method code the library itself knows: a key or code
// added to the library without a line in the reference fails here.
#include "model/PaymentMethod.h"
#include "model/PcLanguageManager.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "zorv/ZorvParams.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// ZORV_DOCS_DIR is glued to the file name as a neighbouring string literal, so it has to be a
// macro holding a quoted path. The check is an EXPECT because ASSERT can't be used in a function
// that returns a value; if the file doesn't open, the test goes on with an empty text and the
// names looked up in it count as missing.
QString reference() {
    QFile file(QStringLiteral(ZORV_DOCS_DIR "/operations.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// Codes with a row of their own in the error table.
QStringList codesWithoutRow(const QString& text, const QStringList& codes) {
    // The pattern ties the code to the first cell of a table row: 1007 counts only where a line
    // begins with "| 1007 |", not where prose mentions it. MultilineOption makes ^ match at the
    // start of a line instead of only at the start of the text.
    QStringList missing;
    for (const QString& code : codes)
        if (!text.contains(QRegularExpression(QStringLiteral("^\\| %1 \\|").arg(code),
                                              QRegularExpression::MultilineOption)))
            missing << code;
    return missing;
}

// The backquotes are part of the search, so `amount` isn't found inside a longer quoted name.
// Returning the names rather than a flag lets the callers compare with the empty text and have a
// failure print what is missing.
QStringList namesNotQuoted(const QString& text, const QStringList& names) {
    QStringList missing;
    for (const QString& name : names)
        if (!text.contains(u'`' + name + u'`'))
            missing << name;
    return missing;
}

TEST(ReferenceDocs, NamesEveryKeyOfBothDictionaries) {
    const QString text = reference();
    QStringList requestKeys, responseKeys;
    // The raw text of orderId is "orderID", so the reference is searched for the name used in code
    // instead. The key is recognised by its address, which needs all() to list the same object
    // that orderId() returns.
    for (const ZorvRequestParam* key : ZorvRequestParam::all())
        requestKeys << (key == &ZorvRequestParam::orderId() ? QStringLiteral("orderId")
                                                            : key->rawValue());
    for (const ZorvResponseParam* key : ZorvResponseParam::all())
        responseKeys << (key == &ZorvResponseParam::orderId() ? QStringLiteral("orderId")
                                                              : key->rawValue());
    EXPECT_EQ(namesNotQuoted(text, requestKeys).join(u' ').toStdString(), "");
    EXPECT_EQ(namesNotQuoted(text, responseKeys).join(u' ').toStdString(), "");
}

TEST(ReferenceDocs, HasARowForEveryErrorCodeTheLibraryHasATextFor) {
    QStringList codes;
    // Codes are found by trying each four-digit number, so a code added in this range is picked up
    // with no change here.
    for (int n = 1000; n <= 9999; ++n) {
        const QString code = QString::number(n);
        const QString sdkKey = QStringLiteral("Zorv_SDK_Error_") + code;
        // Either table is enough. The second test relies on the lookup handing back the key itself
        // when it has no text.
        if (!PcSdkSceneController::errorMessage(code).isEmpty() ||
            localizedStringEn(sdkKey) != sdkKey)
            codes << code;
    }
    // An empty list would have no missing rows and pass, so the probe must first prove that it
    // found the tables.
    ASSERT_GT(codes.size(), 50) << "the error tables were not found";
    EXPECT_EQ(codesWithoutRow(reference(), codes).join(u' ').toStdString(), "");
}

TEST(ReferenceDocs, NamesEveryPaymentMethodCode) {
    QStringList codes;
    for (const PaymentMethod& method : PaymentMethod::known())
        codes << method.code();
    ASSERT_FALSE(codes.isEmpty());
    EXPECT_EQ(namesNotQuoted(reference(), codes).join(u' ').toStdString(), "");
}

QString fileText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The README's table of the controls a merchant's UI test taps names each
// control as the phone and the pad layouts of its screens do.
TEST(ReferenceDocs, TheControlsTableNamesControlsOfTheirLayouts) {
    const QString text = fileText(QStringLiteral(ZORV_DOCS_DIR "/../README.md"));
    const qsizetype section = text.indexOf(QStringLiteral("### Controls a UI test taps"));
    ASSERT_GE(section, 0);
    const QRegularExpression quoted(QStringLiteral("`([A-Za-z0-9]+)`"));
    bool rowRead = false;
    for (const QString& line : text.mid(section).split(u'\n')) {
        // A row "| a | b | c |" splits at its four bars into five cells, the first and last being
        // empty, so the columns are cells 1 to 3. Lines without a quoted name in the second
        // column, such as the dashes under a heading, are skipped.
        const QStringList cells = line.split(u'|');
        if (cells.size() != 5 || !cells[2].contains(u'`'))
            continue;
        rowRead = true;
        // The layouts named in one row are joined into one text, so a control may stand in
        // whichever of them has it, but it must be found once among the phone layouts and again
        // among the pad ones.
        for (const char* variant : {"", "-iPad"}) {
            QString layouts;
            for (const auto& m : quoted.globalMatch(cells[2]))
                layouts += fileText(QStringLiteral(ZORV_DOCS_DIR "/../resources/layouts/%1%2.ui")
                                        .arg(m.captured(1), QLatin1String(variant)));
            for (const auto& m : quoted.globalMatch(cells[3]))
                EXPECT_TRUE(layouts.contains(QStringLiteral("name=\"%1\"").arg(m.captured(1))))
                    << m.captured(1).toStdString() << variant << " in" << cells[2].toStdString();
        }
    }
    // If the table changed its shape, the loop would check nothing; this makes that a failure.
    EXPECT_TRUE(rowRead);
}

} // namespace
