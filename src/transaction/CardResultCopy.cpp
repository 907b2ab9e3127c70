/*
 * Moves a payment result into the session by walking a table. Each row names a property of the
 * result, the function that stores its text, and the conditions under which the row is skipped.
 * The copy loop reads each property as text, applies those conditions and hands the text to the
 * row's function, so a new field needs only a new row. Most values land in the session's card
 * facts, while the two amounts go to the session itself.
 */
#include "transaction/CardResultCopy.h"

#include "model/BmEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"

namespace zorv {

namespace {
using SessionRecord = PmTransactionEntity;

enum class Rule {
    WhenNotEmpty, // an empty text keeps the card's earlier value
    // An empty text is stored too, so a value left by an earlier answer is cleared.
    Always,
};

// The store functions capture nothing, which lets the lambdas in the table convert to plain
// function pointers.
struct CopyRow {
    const char* property;
    void (*store)(SessionRecord&, const QString&);
    Rule rule;
    bool chipOnly; // left out for a contactless result
};

// Converts before it assigns, so a text that fails to parse leaves the session's amount untouched.
// The total amount has no such check: its row stores the text as it comes.
void storeAmount(SessionRecord& s, const QString& text) {
    bool ok = false;
    // Base 10 is fixed: "1200" gives 1200, while "12.50" or a number too large for qint64 clears
    // ok.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) {
        zlog(LogArea::Mp200) << "result amount is not a whole number; the amount stays";
        return;
    }
    s.amount = value;
}

// clang-format off
const CopyRow kCopyRows[] = {
    {"orderID",          [](SessionRecord& s, const QString& v) { s.card.takeOrderNumber(v); },  Rule::WhenNotEmpty, false},
    {"cardType",         [](SessionRecord& s, const QString& v) { s.card.cardType = v; },         Rule::WhenNotEmpty, false},
    {"emvAppId",         [](SessionRecord& s, const QString& v) { s.card.emvAppId = v; },         Rule::WhenNotEmpty, false},
    {"emvAtc",           [](SessionRecord& s, const QString& v) { s.card.emvAtc = v; },           Rule::WhenNotEmpty, false},
    {"emvAppLabel",      [](SessionRecord& s, const QString& v) { s.card.emvAppLabel = v; },      Rule::WhenNotEmpty, false},
    {"panSeqNumber",     [](SessionRecord& s, const QString& v) { s.card.panSeqNumber = v; },     Rule::WhenNotEmpty, false},
    {"aosa",             [](SessionRecord& s, const QString& v) { s.card.aosa = v; },             Rule::WhenNotEmpty, false},
    {"cvmr",             [](SessionRecord& s, const QString& v) { s.card.cvmr = v; },             Rule::WhenNotEmpty, false},
    {"tvr",              [](SessionRecord& s, const QString& v) { s.card.tvr = v; },              Rule::WhenNotEmpty, false},
    {"tsi",              [](SessionRecord& s, const QString& v) { s.card.tsi = v; },              Rule::WhenNotEmpty, false},
    {"txnCryptogram",    [](SessionRecord& s, const QString& v) { s.card.txnCryptogram = v; },    Rule::WhenNotEmpty, false},
    {"cupRequestTime",   [](SessionRecord& s, const QString& v) { s.card.cupRequestTime = v; },   Rule::WhenNotEmpty, true},
    {"centerProcessID",  [](SessionRecord& s, const QString& v) { s.card.centerProcessId = v; },  Rule::WhenNotEmpty, true},
    {"amount",           storeAmount,                                            Rule::WhenNotEmpty, false},
    {"totalAmount",      [](SessionRecord& s, const QString& v) { s.totalAmount = v; },      Rule::WhenNotEmpty, false},
    {"cardExpiry",       [](SessionRecord& s, const QString& v) { s.card.cardExpiry = v; },       Rule::WhenNotEmpty, false},
    {"cvmType",          [](SessionRecord& s, const QString& v) { s.card.cvmType = v; },          Rule::WhenNotEmpty, false},
    {"resultCode",       [](SessionRecord& s, const QString& v) { s.card.qlrsResultCode = v; },   Rule::Always, false},
    {"message",          [](SessionRecord& s, const QString& v) { s.card.qlrsMessage = v; },      Rule::Always, false},
    {"authCode",         [](SessionRecord& s, const QString& v) { s.card.authorizedCode = v; },  Rule::Always, false},
    {"acquirerCode",     [](SessionRecord& s, const QString& v) { s.card.acquirerCode = v; },     Rule::Always, false},
    {"receiptURL",       [](SessionRecord& s, const QString& v) { s.card.receiptStoredURL = v; }, Rule::Always, false},
    {"jpo",              [](SessionRecord& s, const QString& v) { s.card.jpo = v; },              Rule::Always, false},
    {"paymentTime",      [](SessionRecord& s, const QString& v) { s.card.paymentTime = v; },      Rule::Always, false},
    {"transactionID",    [](SessionRecord& s, const QString& v) { s.card.transactionID = v; },    Rule::Always, false},
    {"cardProviderCode", [](SessionRecord& s, const QString& v) { s.card.cardProviderCode = v; }, Rule::Always, false},
    {"cardNumber",       [](SessionRecord& s, const QString& v) { s.card.cardNumber = v; },       Rule::Always, false},
};
// clang-format on
} // namespace

void copyPaymentResult(const BmEntity& result, PaymentResultKind kind, SessionRecord& session) {
    for (const CopyRow& row : kCopyRows) {
        // Skipped before the property is read, so for a contactless result even a filled
        // "cupRequestTime" or "centerProcessID" is not taken.
        if (row.chipOnly && kind == PaymentResultKind::Contactless)
            continue;
        const QString text = result.fieldValue(QString::fromLatin1(row.property)).toString();
        // An empty "tvr" stops here and the earlier one stays, whereas an empty "cardNumber" goes
        // on and overwrites. An empty "amount" also stops here, so storeAmount logs only for a
        // text that is present but unusable.
        if (row.rule == Rule::WhenNotEmpty && text.isEmpty())
            continue;
        row.store(session, text);
    }
}

} // namespace zorv
