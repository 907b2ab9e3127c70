/*
 * Builds two closed sets of typed keys, the variant that holds a response value, and the
 * dictionaries that join them. Each row of a macro table becomes one static accessor, and a key is
 * no more than a pointer to its text, so copying it is cheap. The host fills a
 * ZorvRequestDictionary with texts; an operation fills a ZorvResponseDictionary and hands it to a
 * ZorvCompletion. Response values can hold further dictionaries, and shared pointers break that
 * recursion. The maps order entries by key text while key equality goes by address, so one text
 * must belong to one string object.
 */
#pragma once

// The keys and values of the dictionaries that the host hands to the library
// and gets back from it.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zorv {

// Each row gives an accessor name and the text used as the key; the two can differ, as in orderId
// and "orderID". The rows form a single macro, so each row but the last ends in a backslash, and a
// row added at the end needs one put on the row before it.
#define ZORV_REQUEST_KEYS(X)                                                                       \
    X(userId, "userId")                                                                            \
    X(userPassword, "userPassword")                                                                \
    X(merchantPassword, "merchantPassword")                                                        \
    X(readerType, "readerType")                                                                    \
    X(appName, "appName")                                                                          \
    X(appVersion, "appVersion")                                                                    \
    X(locale, "locale")                                                                            \
    X(amount, "amount")                                                                            \
    X(orderDescription, "orderDescription")                                                        \
    X(inputAmountView, "inputAmountView")                                                          \
    X(completeView, "completeView")                                                                \
    X(paymentMethodCode, "paymentMethodCode")                                                      \
    X(cardThreeWay, "cardThreeWay")                                                                \
    X(cameraFacing, "cameraFacing")                                                                \
    X(transactionCount, "transactionCount")                                                        \
    X(orderReferenceId, "orderReferenceId")                                                        \
    X(orderId, "orderID")                                                                          \
    X(registeredTimeFrom, "registeredTimeFrom")                                                    \
    X(registeredTimeTo, "registeredTimeTo")                                                        \
    X(email, "email")                                                                              \
    X(mailType, "mailType")                                                                        \
    X(oldPasswd, "oldPasswd")                                                                      \
    X(newPasswd, "newPasswd")                                                                      \
    X(reportTimeFrom, "reportTimeFrom")                                                            \
    X(reportTimeTo, "reportTimeTo")                                                                \
    X(orderStatus, "orderStatus")                                                                  \
    X(cardReaderId, "cardReaderId")                                                                \
    X(dataType, "dataType")                                                                        \
    X(stripeData, "stripeData")                                                                    \
    X(ksn, "ksn")                                                                                  \
    X(progressDialog, "progressDialog")                                                            \
    X(btConnectTimeout, "btConnectTimeout")

// Some rows repeat a request row, such as amount and cardThreeWay. They still make separate keys,
// because this table feeds ZorvResponseParam, and the compiler refuses a request key where a
// response key is expected.
#define ZORV_RESPONSE_KEYS(X)                                                                      \
    X(status, "status")                                                                            \
    X(errorCode, "errorCode")                                                                      \
    X(errorMessage, "errorMessage")                                                                \
    X(resultCode, "resultCode")                                                                    \
    X(amount, "amount")                                                                            \
    X(discountAmount, "discountAmount")                                                            \
    X(orderReferenceId, "orderReferenceId")                                                        \
    X(orderId, "orderID")                                                                          \
    X(paymentMethodCategory, "paymentMethodCategory")                                              \
    X(paymentMethodCode, "paymentMethodCode")                                                      \
    X(paymentSource, "paymentSource")                                                              \
    X(cardThreeWay, "cardThreeWay")                                                                \
    X(cameraFacing, "cameraFacing")                                                                \
    X(jpo, "jpo")                                                                                  \
    X(cardType, "cardType")                                                                        \
    X(emvAppId, "emvAppId")                                                                        \
    X(emvAtc, "emvAtc")                                                                            \
    X(emvAppLabel, "emvAppLabel")                                                                  \
    X(panSeqNumber, "panSeqNumber")                                                                \
    X(cvmr, "cvmr")                                                                                \
    X(historyList, "historyList")                                                                  \
    X(orderStatus, "orderStatus")                                                                  \
    X(registeredTime, "registeredTime")                                                            \
    X(paymentTime, "paymentTime")                                                                  \
    X(cardNumber, "cardNumber")                                                                    \
    X(cardProviderCode, "cardProviderCode")                                                        \
    X(orderDescription, "orderDescription")                                                        \
    X(authCode, "authCode")                                                                        \
    X(acquirerCode, "acquirerCode")                                                                \
    X(centerProcessId, "centerProcessId")                                                          \
    X(cupRequestTime, "cupRequestTime")                                                            \
    X(aosa, "aosa")                                                                                \
    X(centerTradeId, "centerTradeId")                                                              \
    X(settledAmount, "settledAmount")                                                              \
    X(settledScale, "settledScale")                                                                \
    X(settledCurrency, "settledCurrency")                                                          \
    X(receiptURL, "receiptURL")                                                                    \
    X(amcNumber, "amcNumber")                                                                      \
    X(mileageMembershipNo, "mileageMembershipNo")                                                  \
    X(reportTimeFrom, "reportTimeFrom")                                                            \
    X(reportTimeTo, "reportTimeTo")                                                                \
    X(salesReport, "salesReport")                                                                  \
    X(captureTotalAmount, "captureTotalAmount")                                                    \
    X(refundTotalAmount, "refundTotalAmount")                                                      \
    X(differenceTotalAmount, "differenceTotalAmount")                                              \
    X(captureCount, "captureCount")                                                                \
    X(refundCount, "refundCount")                                                                  \
    X(differenceCount, "differenceCount")                                                          \
    X(mileageReport, "mileageReport")                                                              \
    X(accrualTotalAmount, "accrualTotalAmount")                                                    \
    X(cancelTotalAmount, "cancelTotalAmount")                                                      \
    X(accrualCount, "accrualCount")                                                                \
    X(cancelCount, "cancelCount")                                                                  \
    X(tcardNumber, "tcardNumber")                                                                  \
    X(tvr, "tvr")                                                                                  \
    X(tsi, "tsi")                                                                                  \
    X(txnCryptogram, "txnCryptogram")                                                              \
    X(totalAmount, "totalAmount")                                                                  \
    X(cardNumberToken, "cardNumberToken")                                                          \
    X(cardExpiry, "cardExpiry")                                                                    \
    X(centerAcquirerId, "centerAcquirerId")                                                        \
    X(centerReferenceCode, "centerReferenceCode")                                                  \
    X(centerTransactionType, "centerTransactionType")                                              \
    X(centerTransactionDatetime, "centerTransactionDatetime")                                      \
    X(centerRefundDatetime, "centerRefundDatetime")                                                \
    X(centerTerminalId, "centerTerminalId")                                                        \
    X(centerMerchantId, "centerMerchantId")                                                        \
    X(centerMerchantName, "centerMerchantName")                                                    \
    X(cvmType, "cvmType")                                                                          \
    X(usageType, "usageType")                                                                      \
    X(lastUseDate, "lastUseDate")

// A key of the host's request dictionaries. Only the constants below exist;
// the host cannot make a key of its own. Keys compare by identity, which for
// interned keys is the same as comparing their texts.
class ZorvRequestParam {
public:
// Expands a row into a declaration and drops the text: X(orderId, "orderID") becomes static const
// ZorvRequestParam& orderId(). The macro is undefined straight after use, since ZorvResponseParam
// defines the same name with another return type.
#define ZORV_DECLARE_KEY(name, text) static const ZorvRequestParam& name();
    ZORV_REQUEST_KEYS(ZORV_DECLARE_KEY)
#undef ZORV_DECLARE_KEY
    static const std::vector<const ZorvRequestParam*>& all();

    // Follows the pointer with no null test, so a key must be built on a live string.
    const QString& rawValue() const { return *raw_; }
    // Tests the address, not the text. It agrees with operator< only while each text has one
    // QString: two strings both holding "amount" would make keys that are unequal here yet
    // equivalent to a QMap, which searches by operator<.
    bool operator==(const ZorvRequestParam& o) const { return raw_ == o.raw_; }
    // Compares UTF-16 code units without regard to locale, so capitals sort before small letters.
    // The order keys, for example, come out as "orderDescription", "orderID", "orderReferenceId",
    // "orderStatus".
    bool operator<(const ZorvRequestParam& o) const { return *raw_ < *o.raw_; }

private:
    // Being private, it lets only the class itself and ZorvKeyFactory wrap a string. Copying stays
    // open to everyone, which is what lets a map hold keys by value; a copy points to the same
    // string and so equals its source.
    explicit ZorvRequestParam(const QString* raw) : raw_(raw) {}
    // Borrowed: nothing in the class frees it, and each copy shares the address. The string must
    // therefore outlive the copies too, including those kept inside dictionaries.
    const QString* raw_;
    friend struct ZorvKeyFactory;
};

// A key of the library's response dictionaries; built like ZorvRequestParam.
class ZorvResponseParam {
public:
#define ZORV_DECLARE_KEY(name, text) static const ZorvResponseParam& name();
    ZORV_RESPONSE_KEYS(ZORV_DECLARE_KEY)
#undef ZORV_DECLARE_KEY
    static const std::vector<const ZorvResponseParam*>& all();

    const QString& rawValue() const { return *raw_; }
    // ZorvRequestParam::amount() and ZorvResponseParam::amount() carry the same text but have
    // unrelated types, so comparing them does not compile. Compare rawValue() to match keys across
    // the two sets.
    bool operator==(const ZorvResponseParam& o) const { return raw_ == o.raw_; }
    // This decides the order of ZorvResponseDictionary, and so of its keys() and entries(). A text
    // that is the start of another comes first: "cardNumber" precedes "cardNumberToken".
    bool operator<(const ZorvResponseParam& o) const { return *raw_ < *o.raw_; }

private:
    explicit ZorvResponseParam(const QString* raw) : raw_(raw) {}
    const QString* raw_;
    friend struct ZorvKeyFactory;
};

// Hashes the text although equality compares addresses. That keeps the rule QHash relies on, since
// equal keys share one string and so one hash. The function sits in the key's own namespace, where
// argument-dependent lookup finds it, and the leading :: names Qt's overload for QString.
inline size_t qHash(const ZorvRequestParam& k, size_t seed = 0) {
    return ::qHash(k.rawValue(), seed);
}
inline size_t qHash(const ZorvResponseParam& k, size_t seed = 0) {
    return ::qHash(k.rawValue(), seed);
}

// The host's request and header dictionaries: key to text. An absent key and
// a key holding the empty text are different things.
using ZorvRequestDictionary = QMap<ZorvRequestParam, QString>;

// A response value can contain dictionaries and a dictionary contains values, so one of the two
// has to be named before it is defined. Up to the full class below, code can only declare with
// this type or point to it; anything that needs its size or members must come after it.
class ZorvResponseDictionary;

// One value of a response dictionary: text, null, list of texts, list of
// dictionaries or a dictionary.
class ZorvResponseValue {
public:
    // The kind, not the contents of the other members, says what a value is. An empty text has
    // kind Text and so differs from null, though text() is empty for both.
    enum class Kind { Null, Text, TextList, DictionaryList, Dictionary };

    ZorvResponseValue() = default; // null
    // Being implicit, it lets a QString be passed straight to insert(). Even an empty or null
    // QString gives kind Text; a null value comes from the default constructor or null().
    ZorvResponseValue(QString text) : kind_(Kind::Text), text_(std::move(text)) {}
    // A string literal needs this overload: going through QString first would take two
    // user-defined conversions, and the language applies only one implicitly. The bytes are read
    // as UTF-8. A null pointer gives an empty text, not a null value.
    ZorvResponseValue(const char* text) : ZorvResponseValue(QString::fromUtf8(text)) {}
    static ZorvResponseValue null() { return {}; }
    static ZorvResponseValue texts(QStringList list);
    // The element type is still incomplete here, which a declaration allows. A body would need the
    // full class, so it cannot be written inline at this spot.
    static ZorvResponseValue dictionaries(std::vector<ZorvResponseDictionary> list);
    static ZorvResponseValue dictionary(ZorvResponseDictionary dict);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    // The text; empty for every other kind.
    const QString& text() const { return text_; }
    // Refers into this value, so the value must outlive the reference.
    // ZorvResponseDictionary::value() returns a copy, and a reference taken from that temporary
    // dangles once the statement ends; keep the copy in a variable or go through entries(). A null
    // or text value gives an empty list, so kind() is what separates it from a text list with no
    // items.
    const QStringList& textList() const { return texts_; }
    // Null and text values leave list_ unset, so ask kind() before treating the result as a list
    // that was really sent.
    const std::vector<ZorvResponseDictionary>& dictionaryList() const;
    const ZorvResponseDictionary& dictionaryValue() const;

    // Comparing two ZorvResponseDictionary objects also comes through here, because comparing maps
    // compares their values pair by pair.
    bool operator==(const ZorvResponseValue& o) const;

private:
    Kind kind_ = Kind::Null;
    QString text_;
    QStringList texts_;
    // A shared pointer can be a member while the element type is incomplete, which a direct
    // ZorvResponseDictionary member could not. Copying a value copies only the pointer, and the
    // const pointee keeps one holder from changing what another sees.
    std::shared_ptr<const std::vector<ZorvResponseDictionary>> list_;
    std::shared_ptr<const ZorvResponseDictionary> dict_;
};

// The dictionary an operation answers with. Entries are kept in key-text
// order, so printing one is deterministic.
class ZorvResponseDictionary {
public:
    // Replaces a value already stored under the key. A null value is stored as an entry like any
    // other, so contains() then returns true and size() counts it; remove() is what takes a key
    // out.
    void insert(const ZorvResponseParam& key, ZorvResponseValue value) {
        entries_.insert(key, std::move(value));
    }
    // Does nothing when the key is absent.
    void remove(const ZorvResponseParam& key) { entries_.remove(key); }
    bool contains(const ZorvResponseParam& key) const { return entries_.contains(key); }
    // The value under `key`; null when absent (use contains() to tell apart).
    ZorvResponseValue value(const ZorvResponseParam& key) const { return entries_.value(key); }
    // The text under `key`; empty when absent or not a text.
    QString text(const ZorvResponseParam& key) const { return entries_.value(key).text(); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    // Copies of the keys in ascending text order, including those whose value is null.
    QList<ZorvResponseParam> keys() const { return entries_.keys(); }
    // Lets a caller walk the entries without copying them. The reference lasts no longer than this
    // dictionary, and a later insert() or remove() changes what it shows.
    const QMap<ZorvResponseParam, ZorvResponseValue>& entries() const { return entries_; }
    // Equal means the same keys with equal values, so an entry holding null differs from a missing
    // entry even though value() returns null for both.
    bool operator==(const ZorvResponseDictionary& o) const { return entries_ == o.entries_; }

    // JSON text of the dictionary (null as JSON null), for logs and the demo.
    QByteArray toJson() const;

private:
    // QMap shares its data between copies until one of them changes, so passing a dictionary by
    // value is cheap and a later insert() affects only the copy it is called on.
    QMap<ZorvResponseParam, ZorvResponseValue> entries_;
};

// How an operation answers the host: called once with the response dictionary.
using ZorvCompletion = std::function<void(const ZorvResponseDictionary&)>;

} // namespace zorv
