// The string tables as the source tree holds them, checked against the keys
// the sources use. The tables are read file by file: the lookup merges the
// files of a language, so a key written in two files would silently take the
// text of whichever file loads last.
#include "model/PcLanguageManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <array>

using namespace zorv;

// Named, not anonymous: the test files are built as one unit.
namespace string_tables {

// The build supplies this path as a string literal. It must not end in a slash, because sources()
// cuts its length plus one separator from the paths it finds.
const QString kSourceDir = QStringLiteral(ZORV_SOURCE_DIR);

// The order matters twice: English comes first, so it decides which file a key belongs to, and
// Meaning::words is indexed by the same positions.
QStringList tableNames() {
    QStringList names;
    for (auto language :
         {LanguageTypeInApp::ENGLISH, LanguageTypeInApp::JAPANESE, LanguageTypeInApp::CHINESE,
          LanguageTypeInApp::VIETNAM, LanguageTypeInApp::INDONESIA})
        names << rawValue(language);
    return names;
}

struct Written {
    QString file;
    QString text;
};
// key -> every place the key is written, in one language.
using Table = QMap<QString, QList<Written>>;

// A missing folder gives an empty table without a failure here; the tests that look for keys
// report it. Files in subfolders are not read.
Table readTable(const QString& name) {
    Table table;
    const QDir folder(kSourceDir + QStringLiteral("/resources/strings/") + name);
    for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(folder.filePath(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        // Malformed JSON turns into an empty object, so the check below catches broken files as
        // well as empty ones.
        const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_FALSE(object.isEmpty()) << f.fileName().toStdString();
        // Appending, where an insert would overwrite, is what keeps a key's second file visible. A
        // value that is not a string is recorded with an empty text.
        for (auto it = object.begin(); it != object.end(); ++it)
            table[it.key()].append({file, it.value().toString()});
    }
    return table;
}

const QMap<QString, Table>& tables() {
    // The files are read once per process and shared by the tests. A failure raised inside
    // readTable() is therefore reported by whichever test asks for the tables first.
    static const QMap<QString, Table> all = [] {
        QMap<QString, Table> t;
        for (const QString& name : tableNames())
            t.insert(name, readTable(name));
        return t;
    }();
    return all;
}

QString readSource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Comments name keys in prose; only code counts as a use.
    static const QRegularExpression comment(QStringLiteral(R"((^|\s)//[^\n]*)"));
    // A comment counts only when "//" starts the text or follows white space, so the "//" after a
    // URL scheme inside a literal is kept. The captured white space is put back, so a line break
    // before a comment survives and code on neighbouring lines does not run together.
    return QString::fromUtf8(f.readAll()).replace(comment, QStringLiteral("\\1"));
}

QMap<QString, QString> sources(const QString& folder, const QStringList& patterns) {
    QMap<QString, QString> files;
    QDirIterator it(kSourceDir + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // With a source folder of "/repo", the path "/repo/src/a.cpp" is stored as "src/a.cpp".
        // The failure messages show this short form.
        files.insert(path.mid(kSourceDir.size() + 1), readSource(path));
    }
    return files;
}

const QRegularExpression& literal() {
    // Captures what stands between two quotes on one line. An escaped quote does not end the
    // literal, and escapes stay as written in the source. Statically held, the pattern is compiled
    // once for the many files scanned.
    static const QRegularExpression re(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    return re;
}

bool keyShaped(const QString& text) {
    // A key needs a leading letter and at least one underscore with letters or digits after it.
    // "MSR_Error" passes; "Close" and the bare prefix "URL_" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$"));
    return re.match(text).hasMatch();
}

// The argument text of the call whose opening parenthesis is at `open`.
QString callArguments(const QString& code, qsizetype open) {
    // Counting depth keeps nested calls whole: for "f(a(b), c)" with `open` at the first
    // parenthesis, the depth goes 1, 2, 1, 0 and the result is "a(b), c". If the parentheses never
    // balance the result is empty, and the caller then finds no keys.
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('('))
            ++depth;
        else if (code[i] == QLatin1Char(')') && --depth == 0)
            return code.mid(open + 1, i - open - 1);
    }
    return {};
}

// key -> the first source file that uses it.
using Uses = QMap<QString, QString>;

// Literal keys handed to a lookup. A literal that is glued to a code ("..._" + code)
// is a prefix, not a key.
void addLookupArguments(const QString& file, const QString& code, Uses& uses) {
    static const QRegularExpression call(QStringLiteral(R"(\blocalizedString(?:En)?\s*\()"));
    // The optional closing parenthesis covers a literal wrapped in a macro or constructor, as in
    // QStringLiteral("X_") + code, where the plus sign follows the wrapper and not the quote.
    static const QRegularExpression glued(QStringLiteral(R"(^\s*\)?\s*\+)"));
    for (auto m = call.globalMatch(code); m.hasNext();) {
        const auto hit = m.next();
        // The match ends just past the opening parenthesis, so one is subtracted to give
        // callArguments() the parenthesis itself.
        const QString args = callArguments(code, hit.capturedEnd() - 1);
        // The whole argument text is searched, so both keys of a conditional argument such as (a ?
        // "K_1" : "K_2") are recorded.
        for (auto l = literal().globalMatch(args); l.hasNext();) {
            const auto lit = l.next();
            const QString text = lit.captured(1);
            if (text.isEmpty() || glued.match(args.mid(lit.capturedEnd())).hasMatch())
                continue;
            uses.insert(text, file);
        }
    }
}

// Literals of the key families the tables hold (the part up to the first "_"
// shared by several keys: "TR_", "URL_", "Title_" ...) name keys wherever they
// stand: in the state and error tables as much as in calls. A literal that
// begins a longer key is a prefix completed at run time.
void addFamilyLiterals(const QString& file, const QString& code, const QSet<QString>& known,
                       const QMap<QString, int>& familySize, Uses& uses) {
    for (auto l = literal().globalMatch(code); l.hasNext();) {
        const QString text = l.next().captured(1);
        // A word whose first part is unknown has family size 0 and is skipped, and so is one whose
        // family has a single key, since one shared beginning is weak evidence that an ordinary
        // identifier is a key.
        if (!keyShaped(text) || familySize.value(text.section(QLatin1Char('_'), 0, 0)) < 2)
            continue;
        // "URL_S_Error" has the shape of a key, yet "URL_S_Error_1001" begins with it, so it is
        // treated as the fixed part of a key put together later.
        const bool prefix = std::any_of(known.begin(), known.end(), [&](const QString& key) {
            return key != text && key.startsWith(text);
        });
        // The text need not be in the tables. A misspelt or forgotten key of a known family is
        // recorded as well, which is what lets the test report it as having no text.
        if (!prefix)
            uses.insert(text, file);
    }
}

// Keys the reader-error paths build from a row: "CardReaderError_" and the
// error class for the rows that name no key of their own, and a detail prefix
// and "Error" for the text of a trigger code without one.
void addReaderErrorKeys(const QString& file, const QString& code, Uses& uses) {
    // Excluding braces between the parts keeps a match inside one row. Otherwise the name from one
    // row could be paired with the ClassKey of a later one.
    static const QRegularExpression classKeyRow(
        QStringLiteral(R"(\{\s*E::(\w+),[^{}]*T::ClassKey)"));
    static const QRegularExpression unnamedRow(
        QStringLiteral(R"re(\{\s*"([A-Za-z]+)",\s*nullptr\s*\})re"));
    // The captured prefix ends in an underscore, so a row holding "KMS_" yields "KMS_Error" once
    // the suffix is added.
    static const QRegularExpression detailRow(
        QStringLiteral(R"re(\{[^{}]*T::DetailKey[^{}]*"([A-Za-z0-9_]+_)")re"));
    const auto add = [&](const QRegularExpression& re, const QString& before,
                         const QString& after) {
        for (auto m = re.globalMatch(code); m.hasNext();)
            uses.insert(before + m.next().captured(1) + after, file);
    };
    add(classKeyRow, QStringLiteral("CardReaderError_"), QString());
    // A row of a name and nullptr is a common shape in C++ tables. Requiring the
    // "CardReaderError_" literal in the same file keeps unrelated tables from producing keys that
    // do not exist.
    if (code.contains(QLatin1String("\"CardReaderError_\"")))
        add(unnamedRow, QStringLiteral("CardReaderError_"), QString());
    add(detailRow, QString(), QStringLiteral("Error"));
}

// Texts of the layouts that are keys rather than fixed signs.
void addLayoutTexts(const QString& file, const QString& layout, const QSet<QString>& known,
                    Uses& uses) {
    // Only a plain string element matches. One with attributes, such as notr="true", is passed
    // over, so a text marked as not translatable does not count as a key.
    static const QRegularExpression text(QStringLiteral(
        R"re(<property name="(?:text|title|placeholderText|toolTip)">\s*<string>([^<]*)</string>)re"));
    for (auto m = text.globalMatch(layout); m.hasNext();) {
        const QString value = m.next().captured(1);
        // The two conditions complement each other: the shape finds keys that have no text yet,
        // and the known set finds one-word keys such as "Close", which look like ordinary text.
        if (keyShaped(value) || known.contains(value))
            uses.insert(value, file);
    }
}

// The SDK error codes the sources hand to the host: the request-check rows
// and code constants, and the codes in statements that report a failure
// (finishWith...Error, failure(...), transactionErrorCode, setStatusFail, the
// error and reader-error tables). A code compared with QLatin1String is a
// reader's own value, not one reported.
QMap<QString, QString> reportedCodes() {
    // These two shapes, a row like "{3301, &" and an assignment like "Code = 3004;", are specific
    // enough to be searched for in the whole file. The other patterns are tried only in statements
    // that mention an error, a failure, a check or a code.
    static const QRegularExpression ungated(
        QStringLiteral(R"(\{\s*([1-9][0-9]{3})\s*,\s*&|Code\s*=\s*([1-9][0-9]{3})\s*;)"));
    static const QRegularExpression reporting(QStringLiteral("error|fail|check|code"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The look-behind leaves out a literal directly inside QLatin1String(...). The first digit is
    // 1 to 9, so strings such as "0000" are never taken for error codes.
    static const QRegularExpression quoted(
        QStringLiteral(R"re((?<!QLatin1String\()"([1-9][0-9]{3})")re"));
    // The closing delimiter is only looked at, not consumed. In "(3301, 3304)" the comma ends the
    // first number and also has to introduce the second; consuming it would lose 3304.
    static const QRegularExpression bare(QStringLiteral(R"([,(]\s*([1-9][0-9]{3})(?=\s*[),;]))"));
    QMap<QString, QString> codes;
    const auto add = [&](const QRegularExpression& re, const QString& text, const QString& file) {
        for (auto m = re.globalMatch(text); m.hasNext();) {
            const auto hit = m.next();
            // The pattern for rows and assignments has two alternatives with a group each, so a
            // "Code = 3004;" match leaves group 1 empty and the number in group 2. The other
            // patterns have group 1 only.
            codes.insert(hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1), file);
        }
    };
    for (const char* folder : {"/src/api", "/src/scenes", "/src/transaction", "/src/update"}) {
        const auto files = sources(QString::fromLatin1(folder), {"*.cpp", "*.h"});
        for (auto f = files.begin(); f != files.end(); ++f) {
            add(ungated, f.value(), f.key());
            // A table initialiser has no semicolon between its rows, so it stays one piece and the
            // word "error" in the table's name admits all its rows. Splitting by line would leave
            // the rows without that word.
            for (const QString& statement : f.value().split(QLatin1Char(';')))
                if (reporting.match(statement).hasMatch()) {
                    add(quoted, statement, f.key());
                    add(bare, statement, f.key());
                }
        }
    }
    return codes;
}

// Joins the keys of all languages, so a key present in one language alone still becomes known and
// is then missed in the others.
QSet<QString> knownKeys() {
    QSet<QString> keys;
    for (const Table& table : tables())
        for (auto it = table.begin(); it != table.end(); ++it)
            keys.insert(it.key());
    return keys;
}

Uses keysUsedBySources() {
    const QSet<QString> known = knownKeys();
    QMap<QString, int> familySize;
    // Counts distinct keys by the part before the first underscore: "URL_S_Error_1001" and
    // "URL_Reader_Error_5001" both add to "URL". Keys without an underscore belong to no family.
    for (const QString& key : known)
        if (key.contains(QLatin1Char('_')))
            ++familySize[key.section(QLatin1Char('_'), 0, 0)];
    Uses uses;
    const auto code = sources(QStringLiteral("/src"), {"*.cpp", "*.h"});
    for (auto f = code.begin(); f != code.end(); ++f) {
        // The three scans overlap on purpose. The map holds a key once, so finding it by several
        // routes does no harm, while a key found by only one of them is still checked.
        addLookupArguments(f.key(), f.value(), uses);
        addFamilyLiterals(f.key(), f.value(), known, familySize, uses);
        addReaderErrorKeys(f.key(), f.value(), uses);
    }
    const auto layouts = sources(QStringLiteral("/resources/layouts"), {"*.ui"});
    for (auto f = layouts.begin(); f != layouts.end(); ++f)
        addLayoutTexts(f.key(), f.value(), known, uses);
    return uses;
}

} // namespace string_tables

using namespace string_tables;

// The rule is per key: one file in a language, and a file of that name in the other languages.
// Otherwise the text that wins a merge could differ between languages.
TEST(StringTables, EveryKeyHasOneTextInOneFileOfTheSameName) {
    QMap<QString, QString> fileOfKey; // as English places it
    for (const QString& name : tableNames()) {
        const Table table = tables().value(name);
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QList<Written>& defs = it.value();
            EXPECT_EQ(defs.size(), 1) << name.toStdString() << ": " << it.key().toStdString()
                                      << " is written in " << defs.size() << " files";
            // first() cannot fail here, because readTable() creates an entry only when it appends
            // a place to it.
            const QString& file = defs.first().file;
            // English is visited first and fixes the file. A key English lacks takes its file from
            // the first language that has it, so the later languages are still compared with
            // something.
            const QString expected = fileOfKey.value(it.key(), file);
            fileOfKey.insert(it.key(), expected);
            EXPECT_EQ(file, expected) << name.toStdString() << ": " << it.key().toStdString();
        }
    }
}

TEST(StringTables, EveryLanguageHoldsTheSameKeysAndPlaceholders) {
    const QSet<QString> all = knownKeys();
    const Table english = tables().value(rawValue(LanguageTypeInApp::ENGLISH));
    for (const QString& name : tableNames()) {
        const Table table = tables().value(name);
        for (const QString& key : all) {
            // The loop has to move on after reporting, since first() below must not be called on
            // the empty list a missing key would give.
            if (!table.contains(key)) {
                ADD_FAILURE() << name.toStdString() << " has no text for " << key.toStdString();
                continue;
            }
            if (english.contains(key)) {
                // Only the number of "%@" marks is compared, not their position, because word
                // order differs between languages. A differing number would leave a value without
                // a place or a place without a value.
                EXPECT_EQ(table[key].first().text.count(QLatin1String("%@")),
                          english[key].first().text.count(QLatin1String("%@")))
                    << name.toStdString() << ": " << key.toStdString();
            }
        }
    }
}

TEST(StringTables, EveryKeyTheSourcesUseHasATextInEveryLanguage) {
    const Uses uses = keysUsedBySources();
    // A sanity floor: the scan must find the keys of calls, tables and rows.
    for (const char* key :
         {"kq_t_005", "TR_FALLBACK", "URL_S_Error_9010", "Close", "CardReaderError_PINBlock",
          "CardReaderError_InsertNotICC", "KMS_Error"})
        EXPECT_TRUE(uses.contains(QString::fromLatin1(key))) << key;
    for (const QString& name : tableNames())
        for (auto it = uses.begin(); it != uses.end(); ++it)
            EXPECT_TRUE(tables().value(name).contains(it.key()))
                << name.toStdString() << " has no text for " << it.key().toStdString()
                << " (used in " << it.value().toStdString() << ")";
}

TEST(StringTables, EveryReportedErrorCodeHasAText) {
    const QMap<QString, QString> codes = reportedCodes();
    // As with the keys, an empty scan would make the loop below pass, so codes expected from the
    // sources are demanded by name.
    for (const char* code : {"3301", "3304", "3306", "3004", "3999", "9010", "1007", "5003"})
        EXPECT_TRUE(codes.contains(QString::fromLatin1(code))) << code;
    static const QStringList families = {"Zorv_SDK_Error_", "URL_S_Error_",
                                         "URL_QLRS_Error_", "URL_Reader_Error_",
                                         "URL_IPOS_Error_", "URL_MP200_Error_"};
    for (const QString& name : tableNames())
        for (auto it = codes.begin(); it != codes.end(); ++it) {
            // One family holding the code is enough; which one is not checked. Code 9008, for
            // instance, has meanings listed under both "URL_S_Error_" and "Zorv_SDK_Error_".
            const bool hasText =
                std::any_of(families.begin(), families.end(), [&](const QString& family) {
                    return tables().value(name).contains(family + it.key());
                });
            EXPECT_TRUE(hasText) << name.toStdString() << " has no text for error "
                                 << it.key().toStdString() << " (reported in "
                                 << it.value().toStdString() << ")";
        }
}

namespace string_tables {

// What each error code means, as words its text must hold in each language
// (English, Japanese, Chinese, Vietnamese, Indonesian; "|" joins words that
// must all be there). A text moved to the wrong code loses its words.
struct Meaning {
    // The full table key, not the bare code, because the same code may stand in two families with
    // a text of its own in each.
    const char* key;
    // Positions follow tableNames(), so a language added there needs a further column here. The
    // strings are read as UTF-8.
    std::array<const char*, 5> words;
};

// clang-format off
const Meaning kMeanings[] = {
    {"URL_S_Error_1001", {"network is unavailable", "ネットワークに接続できません", "网络不可用", "Không có kết nối mạng", "Jaringan tidak tersedia"}},
    {"URL_S_Error_1002", {"in time", "時間内", "超时", "kịp thời", "tepat waktu"}},
    {"URL_S_Error_1003", {"connect", "接続", "连接", "kết nối", "terhubung"}},
    {"URL_S_Error_1101", {"certificate", "証明書", "证书", "chứng chỉ", "sertifikat"}},
    {"URL_S_Error_1102", {"secure connection", "安全に接続", "安全连接", "kết nối an toàn", "koneksi aman"}},
    {"URL_S_Error_1006", {"no answer", "応答がありませんでした", "未收到", "Không nhận được phản hồi", "Tidak ada jawaban"}},
    {"URL_S_Error_1007", {"no payment method", "決済方法がありません", "没有可用的支付方式", "không có phương thức thanh toán", "tidak ada metode pembayaran"}},
    {"URL_S_Error_1008", {"too old|UnionPay", "古い|銀聯", "过旧|银联", "quá cũ|UnionPay", "terlalu lama|UnionPay"}},
    {"URL_S_Error_1901", {"unexpected", "予期しない", "意外", "ngoài dự kiến", "tak terduga"}},
    {"URL_QLRS_Error_2001", {"QR|could not be read", "QRコード|読み取れません", "二维码|无法识别", "mã QR|không đọc được", "kode QR|tidak dapat dibaca"}},
    {"URL_QLRS_Error_2002", {"QR|not supported", "QRコード|対応していません", "二维码|不支持", "mã QR|không được hỗ trợ", "kode QR|tidak didukung"}},
    {"URL_QLRS_Error_2003", {"expired", "有効期限", "已过期", "hết hạn", "kedaluwarsa"}},
    {"URL_QLRS_Error_2004", {"code payment|declined", "コード決済|承認されませんでした", "扫码支付|被拒绝", "thanh toán bằng mã|bị từ chối", "pembayaran kode|ditolak"}},
    {"URL_QLRS_Error_2005", {"code payment|timed out", "コード決済|タイムアウト", "扫码支付|超时", "thanh toán bằng mã|hết thời gian", "pembayaran kode|waktu habis"}},
    {"URL_QLRS_Error_2006", {"service|not available", "サービス|ご利用いただけません", "服务|暂不可用", "dịch vụ|không khả dụng", "layanan|tidak tersedia"}},
    {"URL_S_Error_9001", {"cancelled|before it was completed", "完了前|キャンセル", "完成前|取消", "hủy|trước khi hoàn tất", "dibatalkan|sebelum selesai"}},
    {"URL_S_Error_9002", {"cannot be used", "ご利用いただけません", "无法使用", "không thể sử dụng", "tidak dapat digunakan"}},
    {"URL_S_Error_9004", {"chip|declined", "ICチップ|拒否", "芯片|拒绝", "chip|từ chối", "chip|menolak"}},
    {"URL_S_Error_9005", {"declined|offline", "オフライン|拒否", "脱机|拒绝", "ngoại tuyến|từ chối", "offline|menolak"}},
    {"URL_S_Error_9006", {"PIN", "暗証番号", "PIN", "mã PIN", "PIN"}},
    {"URL_S_Error_9008", {"camera", "カメラ", "相机", "máy ảnh", "kamera"}},
    {"URL_S_Error_9009", {"could not be confirmed|history", "確認できませんでした|取引履歴", "无法确认|交易记录", "không thể xác nhận|lịch sử giao dịch", "tidak dapat dikonfirmasi|riwayat transaksi"}},
    {"URL_S_Error_9010", {"not captured|not found", "売上確定|見つかりません", "未完成请款|未找到", "chưa được quyết toán|không tìm thấy", "belum diselesaikan|tidak ditemukan"}},
    {"URL_Reader_Error_5001", {"application|error", "アプリケーション|エラー", "应用程序|错误", "ứng dụng|lỗi", "aplikasi|kesalahan"}},
    {"URL_Reader_Error_5002", {"card reader|did not respond", "カードリーダー|応答しませんでした", "读卡器|没有响应", "đầu đọc thẻ|không phản hồi", "pembaca kartu|tidak merespons"}},
    {"URL_Reader_Error_5003", {"disconnected", "接続が切れました", "连接已断开", "mất kết nối", "terputus"}},
    {"URL_Reader_Error_5004", {"contactless|cancelled", "非接触|中止", "非接触|取消", "không tiếp xúc|hủy", "nirsentuh|dibatalkan"}},
    {"URL_IPOS_Error_5101", {"terminated", "中断", "终止", "bị chấm dứt", "dihentikan"}},
    {"URL_IPOS_Error_5102", {"declined the transaction", "取引が拒否", "拒绝了交易", "từ chối giao dịch", "menolak transaksi"}},
    {"URL_IPOS_Error_5103", {"transaction was cancelled", "取引がキャンセル", "交易已取消", "giao dịch đã bị hủy", "transaksi dibatalkan"}},
    {"URL_IPOS_Error_5104", {"public key", "公開鍵", "公钥", "khóa công khai", "kunci publik"}},
    {"URL_IPOS_Error_5105", {"not an IC card", "ICカードではありません", "不是IC卡", "không phải là thẻ chip", "bukan kartu chip"}},
    {"URL_IPOS_Error_5106", {"application|selected", "アプリケーション|選択", "应用|选择", "ứng dụng|chọn", "aplikasi|dipilih"}},
    {"URL_IPOS_Error_5107", {"card reader error", "カードリーダーでエラー", "读卡器发生错误", "đầu đọc thẻ gặp lỗi", "kesalahan pada pembaca kartu"}},
    {"URL_IPOS_Error_5108", {"card|not supported", "カード|対応していません", "卡|不支持", "thẻ|không được hỗ trợ", "kartu|tidak didukung"}},
    {"URL_IPOS_Error_5109", {"missing", "必要なデータ", "缺少", "thiếu", "tidak lengkap"}},
    {"URL_IPOS_Error_5110", {"blocked", "ロック", "锁定", "bị khóa", "diblokir"}},
    {"URL_IPOS_Error_5111", {"chip data", "ICデータ", "芯片数据", "dữ liệu chip", "data chip"}},
    {"URL_IPOS_Error_5112", {"command", "コマンド", "命令", "lệnh", "perintah"}},
    {"URL_IPOS_Error_5113", {"magnetic stripe", "磁気ストライプ", "磁条", "dải từ", "strip magnetik"}},
    {"URL_IPOS_Error_5114", {"write", "書き込めません", "写入", "ghi dữ liệu", "menulis"}},
    {"URL_IPOS_Error_5115", {"application settings", "アプリケーション設定", "应用设置", "cài đặt ứng dụng", "pengaturan aplikasi"}},
    {"URL_IPOS_Error_5116", {"key settings", "鍵設定", "密钥设置", "cài đặt khóa", "pengaturan kunci"}},
    {"URL_IPOS_Error_5117", {"did not answer", "正しく応答しませんでした", "未正确响应", "không phản hồi đúng", "tidak menjawab dengan benar"}},
    {"URL_IPOS_Error_5118", {"waiting for the server", "サーバーの応答待ち", "等待服务器", "chờ máy chủ", "menunggu server"}},
    {"URL_IPOS_Error_5199", {"unknown", "不明", "未知", "không xác định", "tidak dikenal"}},
    {"URL_MP200_Error_5201", {"not ready", "準備ができていません", "未就绪", "chưa sẵn sàng", "belum siap"}},
    {"URL_MP200_Error_5202", {"busy", "処理中", "忙", "đang bận", "sibuk"}},
    {"URL_MP200_Error_5203", {"removed too early", "早く離されました", "过早移开", "quá sớm", "terlalu cepat"}},
    {"URL_MP200_Error_5204", {"contactless|could not be read", "非接触|読み取れません", "非接触|无法读取", "không tiếp xúc|không đọc được", "nirsentuh|tidak dapat dibaca"}},
    {"Zorv_SDK_Error_3003", {"microphone", "マイク", "麦克风", "micrô", "mikrofon"}},
    {"Zorv_SDK_Error_3004", {"camera|refused", "カメラ|許可されなかった", "相机|拒绝", "máy ảnh|từ chối", "kamera|ditolak"}},
    {"Zorv_SDK_Error_3201", {"user ID", "ユーザーID", "用户ID", "ID người dùng", "ID pengguna"}},
    {"Zorv_SDK_Error_3202", {"password", "パスワード", "登录密码", "mật khẩu", "kata sandi"}},
    {"Zorv_SDK_Error_3203", {"reader type", "カードリーダーの種類", "读卡器类型", "loại đầu đọc thẻ", "jenis pembaca kartu"}},
    {"Zorv_SDK_Error_3204", {"locale", "ロケール", "locale", "locale", "locale"}},
    {"Zorv_SDK_Error_3205", {"three-way", "3方式", "三种", "ba cách", "tiga cara"}},
    {"Zorv_SDK_Error_3300", {"required parameter", "必須パラメータ", "必填参数", "tham số bắt buộc", "parameter wajib"}},
    {"Zorv_SDK_Error_3301", {"amount", "金額", "金额", "số tiền", "jumlah"}},
    {"Zorv_SDK_Error_3302", {"description|too long", "商品説明|長すぎ", "商品描述|过长", "mô tả|quá dài", "deskripsi|terlalu panjang"}},
    {"Zorv_SDK_Error_3303", {"inputAmountView|\"0\"|\"1\"", "inputAmountView|「0」|「1」", "inputAmountView|“0”|“1”", "inputAmountView|\"0\"|\"1\"", "inputAmountView|\"0\"|\"1\""}},
    {"Zorv_SDK_Error_3304", {"completeView|\"0\"|\"1\"", "completeView|「0」|「1」", "completeView|“0”|“1”", "completeView|\"0\"|\"1\"", "completeView|\"0\"|\"1\""}},
    {"Zorv_SDK_Error_3305", {"payment method|not available", "決済方法|ご利用いただけません", "支付方式|不可用", "phương thức thanh toán|không khả dụng", "metode pembayaran|tidak tersedia"}},
    {"Zorv_SDK_Error_3306", {"progressDialog|\"0\"|\"1\"", "progressDialog|「0」|「1」", "progressDialog|“0”|“1”", "progressDialog|\"0\"|\"1\"", "progressDialog|\"0\"|\"1\""}},
    {"Zorv_SDK_Error_3307", {"time-out|999", "タイムアウト|999", "超时|999", "thời gian chờ|999", "batas waktu|999"}},
    {"Zorv_SDK_Error_3801", {"not connected in time", "時間内に接続されませんでした", "未在规定时间内连接", "không được kết nối kịp thời", "tidak terhubung tepat waktu"}},
    {"Zorv_SDK_Error_3802", {"could not be updated", "更新できませんでした", "无法更新", "không thể cập nhật", "tidak dapat diperbarui"}},
    {"Zorv_SDK_Error_3803", {"only on an MP200", "MP200カードリーダーでのみ", "仅能在MP200", "chỉ|MP200", "hanya|MP200"}},
    {"Zorv_SDK_Error_3804", {"too old|updated this way", "古い|この方法では更新できません", "过旧|无法通过此方式更新", "quá cũ|theo cách này", "terlalu lama|dengan cara ini"}},
    {"Zorv_SDK_Error_3999", {"another payment", "別の決済", "另一笔支付", "một giao dịch thanh toán khác", "pembayaran lain"}},
    {"Zorv_SDK_Error_9008", {"camera", "カメラ", "相机", "máy ảnh", "kamera"}},
    {"Zorv_SDK_Error_9999", {"version", "バージョン", "版本", "phiên bản", "versi"}},
    {"Zorv_SDK_Error_OrderMayStand", {"may have gone through|transaction history", "完了している可能性|取引履歴", "可能已经完成|交易记录", "có thể đã được thực hiện|lịch sử giao dịch", "mungkin sudah berhasil|riwayat transaksi"}},
    {"Zorv_SDK_Error_ReaderWithoutCode", {"card reader|no error code of its own", "カードリーダー|固有のエラーコードがありません", "读卡器|没有自己的错误代码", "đầu đọc thẻ|không có mã lỗi riêng", "pembaca kartu|tidak memiliki kode kesalahan sendiri"}},
    {"Zorv_SDK_Error_MethodWithoutScene", {"could not be started|no payment screen", "開始できませんでした|決済画面がありません", "无法开始支付|没有对应的支付画面", "không thể bắt đầu|không có màn hình thanh toán", "tidak dapat dimulai|tidak ada layar pembayaran"}},
    {"Zorv_SDK_Error_NoReason", {"not completed|no more specific reason", "完了しませんでした|理由は記録されていません", "未完成|没有记录更具体的原因", "chưa hoàn tất|không có lý do cụ thể hơn", "tidak selesai|tidak ada alasan yang lebih rinci"}},
};
// clang-format on

// The code -> key rows of the error table, as its source writes them.
QMap<QString, QString> errorTableRows() {
    // Rows are recognised by their written form: a quoted four-digit code followed by a quoted
    // URL_ key. A row written differently, for example with a named constant, is not picked up and
    // lowers the count the test expects.
    static const QRegularExpression row(
        QStringLiteral(R"re(\{\s*"([0-9]{4})"\s*,\s*"(URL_[A-Za-z0-9]+_Error_[0-9]{4})"\s*\})re"));
    QMap<QString, QString> rows;
    // readSource() returns an empty text when the file cannot be opened. A moved file therefore
    // gives no rows, and the count check fails instead of the loop passing unnoticed.
    const QString code = readSource(kSourceDir + "/src/scenes/framework/PcSdkErrorCodes.cpp");
    for (auto m = row.globalMatch(code); m.hasNext();) {
        const auto hit = m.next();
        rows.insert(hit.captured(1), hit.captured(2));
    }
    return rows;
}

} // namespace string_tables

// Works in two stages. The first makes sure that the keys of the error table and the English
// "Zorv_SDK_Error_" keys are listed in kMeanings; the second checks the words of the listed texts
// in the five languages. Without the first stage, a new error could be added with nobody stating
// what its text must say.
TEST(StringTables, EveryErrorTextSaysWhatItsCodeMeans) {
    QSet<QString> covered;
    for (const Meaning& meaning : kMeanings)
        covered.insert(QString::fromLatin1(meaning.key));

    const QMap<QString, QString> rows = errorTableRows();
    // Adding or removing an error row means changing this number, and a new row also needs an
    // entry in kMeanings. The rows are keyed by code, so two rows with the same code count once
    // and show up here.
    EXPECT_EQ(rows.size(), 50);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        // Guards against a row pointing to a neighbour's text: "9010" must lead to a key ending in
        // 9010, such as "URL_S_Error_9010".
        EXPECT_TRUE(it.value().endsWith(it.key())) << it.value().toStdString();
        EXPECT_TRUE(covered.contains(it.value())) << "no meaning for " << it.value().toStdString();
    }
    const Table english = tables().value(rawValue(LanguageTypeInApp::ENGLISH));
    for (auto it = english.begin(); it != english.end(); ++it) {
        // These keys are taken from the table itself because the row pattern accepts only URL_
        // keys. Those without a number, such as "Zorv_SDK_Error_NoReason", need a meaning as well.
        if (it.key().startsWith(QLatin1String("Zorv_SDK_Error_"))) {
            EXPECT_TRUE(covered.contains(it.key())) << "no meaning for " << it.key().toStdString();
        }
    }

    const QStringList languages = tableNames();
    for (const Meaning& meaning : kMeanings)
        for (int i = 0; i < languages.size(); ++i) {
            const QString key = QString::fromLatin1(meaning.key);
            // value(0) yields an empty record when the key is absent, so a missing text fails the
            // word check with a readable message and does not stop the run.
            const QString text = tables().value(languages[i]).value(key).value(0).text;
            // "QR|not supported" asks for "QR" and "not supported", in any order and any case.
            // Rewording a text is fine as long as these parts stay; otherwise the entry in
            // kMeanings has to change with it.
            for (const QString& word : QString::fromUtf8(meaning.words[size_t(i)]).split('|'))
                EXPECT_TRUE(text.contains(word, Qt::CaseInsensitive))
                    << languages[i].toStdString() << " " << meaning.key << ": \""
                    << text.toStdString() << "\" does not say \"" << word.toStdString() << "\"";
        }
}

// The magnetic-stripe texts a reader's error shows end with a full stop in
// every language, as the one asking to swipe again does.
TEST(StringTables, TheMagneticStripeTextsEndWithAFullStop) {
    for (const QString& language : tableNames()) {
        // Japanese and Chinese close a sentence with the ideographic full stop, the other three
        // languages with the ASCII one. Comparing with the wrong mark would reject correct texts.
        const QString stop = language == rawValue(LanguageTypeInApp::JAPANESE) ||
                                     language == rawValue(LanguageTypeInApp::CHINESE)
                                 ? QStringLiteral(u"。")
                                 : QStringLiteral(".");
        for (const char* key : {"MSR_Error", "MSR_1202"}) {
            // A missing key gives an empty text, which ends with neither mark and so fails too.
            const QString text = tables().value(language).value(QLatin1String(key)).value(0).text;
            EXPECT_TRUE(text.endsWith(stop))
                << language.toStdString() << " " << key << ": " << text.toStdString();
        }
    }
}

// The reader update tells an application error from other reader errors by
// the "ApplicationError" text inside the reader's message: a message that
// loses it turns the host's 5001 into a plain update failure.
TEST(StringTables, ReaderApplicationErrorsCarryTheApplicationErrorText) {
    for (const QString& language : tableNames()) {
        // tables() is const, so operator[] returns a value here and the reference keeps that value
        // alive until the end of the iteration.
        const Table& table = tables()[language];
        // The marker is taken from the same language as the messages, since the comparison at run
        // time is between two translated texts. Translating "ApplicationError" anew means changing
        // the CTOS messages of that language with it.
        const QString marker = table.value(QStringLiteral("ApplicationError")).value(0).text;
        // Any text contains the empty string, so an empty marker would let the checks below pass.
        // The assertion ends the whole test, leaving later languages unchecked until the marker is
        // restored.
        ASSERT_FALSE(marker.isEmpty()) << language.toStdString();
        for (const char* key : {"CTOS_0xA1", "CTOS_0xA2", "CTOS_0xA3"})
            EXPECT_TRUE(table.value(QLatin1String(key)).value(0).text.contains(marker))
                << language.toStdString() << " " << key;
    }
}

// An English sentence left in another language: the English text itself
// (names and codes of one word, or without an ordinary lower-case word, are the
// same everywhere), or, in the languages not written in Latin letters, a run
// of ordinary English words inside the text.
TEST(StringTables, OtherLanguagesHoldNoEnglishSentence) {
    // Matches a word of three or more lower-case ASCII letters standing alone. "Visa Touch" has
    // none, as both words begin with a capital, so a name like this may be the same in all
    // languages.
    static const QRegularExpression ordinaryWord(QStringLiteral(R"(\b[a-z]{3,}\b)"));
    // Two neighbouring lower-case words are needed, as in "card reader". A lone technical word
    // such as "locale" or a mixed-case name such as "inputAmountView" is allowed inside a Japanese
    // or Chinese text.
    static const QRegularExpression englishRun(QStringLiteral(R"(\b[a-z]{2,} [a-z]{2,}\b)"));
    const Table english = tables().value(rawValue(LanguageTypeInApp::ENGLISH));
    for (const QString& name : tableNames()) {
        if (name == rawValue(LanguageTypeInApp::ENGLISH))
            continue;
        // Vietnamese and Indonesian are exempt from the search for English runs, because ordinary
        // phrases in them match the same pattern: "kata sandi" is two lower-case ASCII words.
        const bool latinScript = name == rawValue(LanguageTypeInApp::VIETNAM) ||
                                 name == rawValue(LanguageTypeInApp::INDONESIA);
        const Table table = tables().value(name);
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString text = it.value().first().text;
            const QString en = english.value(it.key()).value(0).text;
            // The space requirement lets one-word texts be identical to English. A key that
            // English lacks gives an empty `en`, which cannot equal a text containing a space.
            if (text == en && text.contains(QLatin1Char(' '))) {
                EXPECT_FALSE(ordinaryWord.match(text).hasMatch())
                    << name.toStdString() << ": " << it.key().toStdString() << " is English";
            }
            if (!latinScript) {
                EXPECT_FALSE(englishRun.match(text).hasMatch())
                    << name.toStdString() << ": " << it.key().toStdString()
                    << " mixes in English: " << text.toStdString();
            }
        }
    }
}
