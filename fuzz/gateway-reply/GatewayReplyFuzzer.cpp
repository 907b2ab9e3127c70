// Maps arbitrary reply bodies onto the reply entities as the communicator
// does, then reads every field and builds the responses the caller gets.
// The first input byte chooses the reply class; the rest is the body.
#include "entities/PmCancelEntity.h"
#include "entities/PmCaptureEntity.h"
#include "entities/PmChangePasswordEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmFastPayment.h"
#include "entities/PmInquiry.h"
#include "entities/PmMileAccrual.h"
#include "entities/PmMultiCodePayment.h"
#include "entities/PmRefundEntity.h"
#include "entities/PmReportEntity.h"
#include "entities/PmResultInqueryEntity.h"
#include "entities/PmTCardAccountEntity.h"
#include "entities/PmTransactionHistory.h"
#include "gateway/JsonUtility.h"
#include "platform/foundation/Log.h"

#include <QJsonDocument>
#include <cstdlib>

using namespace zorv;

namespace {

struct ReplyClass {
    const EntityClass& (*cls)();
    // Builds the caller's response from the filled reply; null when the class has none of its own.
    void (*respond)(const EntityPtr&);
};

template <typename T> ReplyClass plain() {
    return {&T::staticClass, nullptr};
}

template <typename T> ReplyClass responding() {
    return {&T::staticClass, [](const EntityPtr& e) {
                (void)std::static_pointer_cast<T>(e)->convertEntityToResponseDic();
            }};
}

const std::vector<ReplyClass>& replyClasses() {
    static const std::vector<ReplyClass> classes{
        responding<PmTransactionHistory>(),
        responding<PmReportEntity>(),
        responding<PmRefundEntity>(),
        responding<PmCancelEntity>(),
        responding<PmTCardAccountEntity>(),
        plain<PmInquiry>(),
        plain<PmFastPayment>(),
        plain<PmEmvclAuthorizeEntity>(),
        plain<PmEmvAdviceEntity>(),
        plain<PmCaptureEntity>(),
        plain<PmMultiCodePayment>(),
        plain<PmResultInqueryEntity>(),
        plain<PmMileAccrual>(),
        plain<PmChangePasswordEntity>(),
    };
    return classes;
}

// Reads every field, into nested entities and lists, as a caller might.
void readAll(const BmEntity& entity, int depth) {
    if (depth > 8)
        std::abort(); // nesting the field tables cannot make
    for (const FieldDef& f : entity.entityClass().fields) {
        const QVariant v = f.get(entity);
        if (f.kind == FieldKind::Nested || f.kind == FieldKind::OptionalNested) {
            if (const EntityPtr nested = v.value<EntityPtr>()) {
                if (&nested->entityClass() != f.elementClass())
                    std::abort(); // a nested entity of another class
                readAll(*nested, depth + 1);
            }
        } else if (f.kind == FieldKind::EntityList) {
            for (const EntityPtr& e : f.list(const_cast<BmEntity&>(entity)).entities()) {
                if (!e || &e->entityClass() != f.elementClass())
                    std::abort(); // a list entry of another class
                readAll(*e, depth + 1);
            }
        }
    }
}

// A member naming a text field fills it when it is a text and leaves it as a
// new entity has it otherwise.
void checkTextFields(const QJsonObject& body, const BmEntity& entity) {
    const EntityClass& cls = entity.entityClass();
    const EntityPtr fresh = cls.make();
    for (auto it = body.begin(); it != body.end(); ++it) {
        const FieldDef* f = cls.field(it.key());
        if (!f || f->kind != FieldKind::Text)
            continue;
        const QVariant expected =
            it.value().isString() ? QVariant(it.value().toString()) : f->get(*fresh);
        if (f->get(entity) != expected)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const ReplyClass& reply = replyClasses()[data[0] % replyClasses().size()];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    const EntityPtr entity = JsonUtility::decodeEntity(doc.object(), reply.cls());
    if (!entity || &entity->entityClass() != &reply.cls())
        std::abort();
    readAll(*entity, 0);
    checkTextFields(doc.object(), *entity);
    (void)JsonUtility::fieldValuesByName(*entity);
    if (reply.respond)
        reply.respond(entity);
    return 0;
}
