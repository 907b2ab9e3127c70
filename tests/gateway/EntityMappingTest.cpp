/*
 * Maps JSON replies onto typed entity fields and checks what each kind of field accepts. Two small
 * entities declare their fields through macros; JSON text goes through json() and
 * JsonUtility::decodeEntity, and the tests then read the members directly or by name. The defaults
 * matter as much as the replies, because a value that does not fit shows up as a default left in
 * place. Later tests skip JSON and look at sharing between entities, typed lists and setting
 * fields by name.
 */
#include "gateway/JsonUtility.h"
#include "model/PmCommonEntity.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// A small family of entities that uses every field kind.
class TRecord : public BmEntity {
    ZORV_ENTITY(TRecord)
public:
    QString code;
    qint64 count = 0;
};
ZORV_DEFINE_ENTITY(TRecord, "TReply.TRecord", Z_TEXT(code), Z_INT(count))

class TReply : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(TReply)
public:
    QStringList codes;
    // Starts non-empty so that a refused or absent value, which leaves {1}, can be told from a
    // list that was emptied.
    QList<qint64> times{1};
    std::shared_ptr<TRecord> record = std::make_shared<TRecord>();
    std::shared_ptr<TRecord> orderInfo; // absent until a reply brings one
    BmEntityListPtr<TRecord> records = std::make_shared<BmEntityList<TRecord>>();
    bool needsRefresh = false;
};
// The four texts named first are inherited, not declared in TReply; they are listed here so that
// they map like its own fields.
ZORV_DEFINE_ENTITY(TReply, "TReply", Z_TEXT(status), Z_TEXT(resultCode), Z_TEXT(message),
                   Z_TEXT(txnVersion), Z_TEXTS(codes), Z_INTS(times), Z_NESTED(record),
                   Z_OPTIONAL(orderInfo), Z_LIST(records), Z_FLAG(needsRefresh))

QJsonObject json(const char* text) {
    // Text that does not parse, or is not an object, gives an empty object, so a typo in a test's
    // JSON shows up as untouched defaults and not as a parse error.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(EntityMapping, CommonEntityTakesOnlyItsOwnFields) {
    // "Status" differs from "status" only in its capital; if names were matched ignoring case,
    // "no" could replace "success".
    auto e = JsonUtility::decodeEntity<PmCommonEntity>(
        json(R"({"status":"success","resultCode":"000","extra":"x","Status":"no"})"));
    EXPECT_EQ(e->status, "success");
    EXPECT_EQ(e->resultCode, "000");
    EXPECT_EQ(e->message, "");
    EXPECT_EQ(e->txnVersion, "");
    const auto fields = JsonUtility::fieldValuesByName(*e);
    EXPECT_EQ(fields.keys(), QStringList({"message", "resultCode", "status", "txnVersion"}));

    const ZorvResponseDictionary d = e->convertEntityToResponseDic();
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(d.text(ZorvResponseParam::status()), "success");
    EXPECT_EQ(d.text(ZorvResponseParam::resultCode()), "000");

    const auto empty = PmCommonEntity().convertEntityToResponseDic();
    // Even an entity with nothing set gives two entries, so the presence of a status key does not
    // show that a reply carried one.
    EXPECT_EQ(empty.size(), 2);
    EXPECT_TRUE(empty.contains(ZorvResponseParam::status()));
}

TEST(EntityMapping, FillsEveryKindRecursively) {
    // The text among the records is dropped without ending the list: four elements give three
    // records, and index 2 holds code "3".
    auto e = JsonUtility::decodeEntity<TReply>(json(R"({
        "codes":["a","b"], "times":[3,4],
        "record":{"code":"R","count":7,"other":1},
        "orderInfo":{"code":"O"},
        "records":[{"code":"1"},{"code":"2"},"skip me",{"code":"3"}],
        "needsRefresh":true})"));
    EXPECT_EQ(e->codes, QStringList({"a", "b"}));
    EXPECT_EQ(e->times, QList<qint64>({3, 4}));
    EXPECT_EQ(e->record->code, "R");
    EXPECT_EQ(e->record->count, 7);
    ASSERT_TRUE(e->orderInfo);
    EXPECT_EQ(e->orderInfo->code, "O");
    ASSERT_EQ(e->records->size(), 3u);
    EXPECT_EQ(e->records->at(2)->code, "3");
    EXPECT_FALSE(e->needsRefresh); // the library's own flag, never a reply's
    EXPECT_EQ(EntityClass::named("TReply.TRecord"), &TRecord::staticClass());
}

TEST(EntityMapping, KeepsTheListObjectAndEmptiesItForNonArrays) {
    auto e = JsonUtility::decodeEntity<TReply>(json(R"({"records":null})"));
    EXPECT_TRUE(e->records->isEmpty());
    // The list knows its element class even when it holds no element to ask.
    EXPECT_EQ(e->records->elementType(), &TRecord::staticClass());
    const auto withoutOrder = JsonUtility::decodeEntity<TReply>(json("{}"));
    EXPECT_FALSE(withoutOrder->orderInfo);
    EXPECT_EQ(withoutOrder->times, QList<qint64>({1}));
}

TEST(EntityMapping, WrongKindsLeaveTheFieldAsItWas) {
    // A list of texts or numbers is taken whole or not at all: "a" is not kept once 1 fails to
    // fit. The records differ, as a lone object there counts as a list of one.
    auto e = JsonUtility::decodeEntity<TReply>(json(R"({
        "status": 5, "resultCode": ["x"], "message": null, "txnVersion": "230",
        "codes": ["a", 1], "times": [1.5], "record": "text", "orderInfo": [],
        "records": {"code":"lone"}})"));
    EXPECT_EQ(e->status, "");
    EXPECT_EQ(e->resultCode, "");
    EXPECT_EQ(e->message, "");
    EXPECT_EQ(e->txnVersion, "230"); // the members that fit still count
    EXPECT_TRUE(e->codes.isEmpty());
    EXPECT_EQ(e->times, QList<qint64>({1}));
    EXPECT_EQ(e->record->code, "");
    EXPECT_FALSE(e->orderInfo);
    ASSERT_EQ(e->records->size(), 1u);

    // Whole numbers may come as texts; anything else leaves the count alone.
    const std::pair<const char*, qint64> counts[] = {
        {R"({"count":"12"})", 12}, {R"({"count":"-3"})", -3}, {R"({"count":"1.5"})", 0},
        {R"({"count":" 1"})", 0},  {R"({"count":1e300})", 0}, {R"({"count":2.5})", 0},
        {R"({"count":true})", 0},  {R"({"count":null})", 0},  {R"({"count":12})", 12}};
    // Each row decodes into a new TRecord, so 0 means the count was never set. 1e300 is whole but
    // far beyond qint64, and is refused like 2.5.
    for (const auto& [reply, count] : counts)
        EXPECT_EQ(JsonUtility::decodeEntity<TRecord>(json(reply))->count, count) << reply;
}

TEST(EntityMapping, EntitiesAreSharedByReference) {
    auto nested = std::make_shared<TRecord>();
    TReply a, b;
    a.record = nested;
    b.record = nested;
    a.record->code = "changed";
    EXPECT_EQ(b.record->code, "changed");

    BmEntityList<TRecord> list;
    std::vector<EntityPtr> three{std::make_shared<TRecord>(), std::make_shared<TRecord>(),
                                 std::make_shared<TRecord>()};
    list.setEntities(three);
    // Comparing shared pointers compares addresses, so this holds only if the list gives back the
    // same objects in the same order.
    EXPECT_EQ(list.entities(), three);
    // The three records set before are gone as well: a refused entry does not keep the old
    // contents.
    list.setEntities({std::make_shared<PmCommonEntity>()});
    EXPECT_TRUE(list.isEmpty()); // entries of another class are refused
}

TEST(EntityMapping, SetByNameChecksTheKind) {
    TReply e;
    EXPECT_TRUE(e.setFieldValue("status", QStringLiteral("ok")));
    EXPECT_FALSE(e.setFieldValue("status", 5));
    EXPECT_FALSE(e.setFieldValue("needsRefresh", true));
    EXPECT_FALSE(e.setFieldValue("nothing", QStringLiteral("x")));
    // Being an entity is not enough; the object must fit the field's declared class, and TReply is
    // no TRecord.
    EXPECT_FALSE(
        e.setFieldValue("record", QVariant::fromValue(EntityPtr(std::make_shared<TReply>()))));
    // Still "ok" from the first call, so the refused 5 changed nothing.
    EXPECT_EQ(e.fieldValue("status").toString(), "ok");

    // No value at all clears a text; other kinds still refuse it.
    EXPECT_TRUE(e.setFieldValue("status", QVariant()));
    EXPECT_EQ(e.fieldValue("status").toString(), "");
    EXPECT_FALSE(e.setFieldValue("codes", QVariant()));
    EXPECT_FALSE(JsonUtility::makeObject(std::nullopt, QStringLiteral("NoSuchClass")));
}
