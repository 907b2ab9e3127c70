// Maps arbitrary reply bodies onto the reply entities as the communicator
// does, then reads every field and builds the responses the caller gets.
// The first input byte chooses the reply class; the rest is the body. The same
// body also goes through the communicator's decision (exactly one of success,
// failure and error, as its "status" says) and through the exchange log, which
// must write one line per item and never a top-level password.
#include "entities/PmCancelEntity.h"
#include "entities/PmCaptureEntity.h"
#include "entities/PmChangePasswordEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmFastPayment.h"
#include "entities/PmInquiry.h"
#include "entities/PmMileAccrual.h"
#include "entities/PmMultiCodePayment.h"
#include "entities/PmOrderIssueCancelEntity.h"
#include "entities/PmRefundEntity.h"
#include "entities/PmReportEntity.h"
#include "entities/PmResultInqueryEntity.h"
#include "entities/PmTCardAccountEntity.h"
#include "entities/PmTransactionHistory.h"
#include "gateway/BrCommunicator.h"
#include "gateway/JsonUtility.h"
#include "model/PmCommonEntity.h"
#include "model/PmPaymentConfigEntity.h"
#include "platform/foundation/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdlib>
#include <optional>

using namespace zorv;

namespace {

struct ReplyClass {
    const EntityClass& (*cls)();
    // Builds the caller's response from the filled reply (and checks it
    // against the body); null when the class has none of its own.
    void (*respond)(const EntityPtr&, const QJsonObject& body);
};

template <typename T> ReplyClass plain() {
    return {&T::staticClass, nullptr};
}

template <typename T> ReplyClass responding() {
    return {&T::staticClass, [](const EntityPtr& e, const QJsonObject&) {
                (void)std::static_pointer_cast<T>(e)->convertEntityToResponseDic();
            }};
}

// The definitions a body lists: the objects of its array, or a lone object.
QList<QJsonObject> definitionsIn(const QJsonObject& body) {
    const QJsonValue value = body.value(QStringLiteral("paymentDefinition"));
    if (value.isObject())
        return {value.toObject()};
    QList<QJsonObject> out;
    for (const QJsonValue& entry : value.toArray())
        if (entry.isObject())
            out << entry.toObject();
    return out;
}

// The configuration's methods are the body's definitions, one each in the
// body's order, and the wallets those of the first multi-code definition;
// its deep copy shares no definition with it.
void checkPaymentConfig(const PmPaymentConfigEntity& config, const QJsonObject& body) {
    QList<PaymentMethod> methods;
    std::optional<QList<PaymentMethod>> wallets;
    for (const QJsonObject& definition : definitionsIn(body)) {
        const QJsonValue code = definition.value(QStringLiteral("paymentMethodCode"));
        methods << PaymentMethod::fromCode(code.isString() ? code.toString() : QString());
        if (wallets || !(methods.back() == PaymentMethod::multiCode()))
            continue;
        wallets.emplace();
        const QJsonArray supported =
            definition.value(QStringLiteral("supportedPaymentMethodCode")).toArray();
        for (const QJsonValue& wallet : supported) {
            if (!wallet.isString()) {
                // A list with anything but texts in it is not taken.
                wallets->clear();
                break;
            }
            *wallets << PaymentMethod::fromCode(wallet.toString());
        }
    }
    if (config.paymentMethods() != methods ||
        config.isMultiCodePaymentAvailable() != methods.contains(PaymentMethod::multiCode()) ||
        config.multiCodePaymentMethods() != wallets.value_or(QList<PaymentMethod>()))
        std::abort();
    const auto definitions = config.paymentDefinitions();
    for (const auto& definition : definitions) {
        if (!definition)
            std::abort();
        (void)definition->paymentPlans();
    }
    (void)config.reportPaymentMethods();
    if (const auto merged = config.mergedCardDefinition())
        (void)merged->paymentPlans();
    PmPaymentConfigEntity copy;
    copy.copyFrom(config);
    const auto copied = copy.paymentDefinitions();
    if (copied.size() != definitions.size())
        std::abort();
    for (size_t i = 0; i < copied.size(); ++i)
        if (copied[i] == definitions[i] ||
            copied[i]->paymentMethodCode != definitions[i]->paymentMethodCode ||
            copied[i]->jpoDefinitions().size() != definitions[i]->jpoDefinitions().size())
            std::abort();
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
        // Classes added later go last, so earlier seeds keep their class.
        {&PmPaymentConfigEntity::staticClass,
         [](const EntityPtr& e, const QJsonObject& body) {
             checkPaymentConfig(static_cast<PmPaymentConfigEntity&>(*e), body);
         }},
        plain<PmEmvAuthorizeEntity>(),
        plain<PmOrderIssueCancelEntity>(),
        responding<PmCommonEntity>(),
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

using Outcome = BrCommunicator::ReplyOutcome;

// Exactly one way out, and the one the body's "status" names.
void checkDecision(const QByteArray& body, const QJsonDocument& doc, bool isObject,
                   const EntityClass& cls) {
    ExchangeRecord record;
    record.httpStatus = 200;
    record.body = body;
    const Outcome outcome = BrCommunicator::decideReply(record, cls);
    if (!isObject) {
        if (outcome.kind != Outcome::Kind::Error || outcome.entity ||
            outcome.error.code != GatewayError::Code::InvalidReplyBody)
            std::abort();
        return;
    }
    const QJsonValue status = doc.object().value(QStringLiteral("status"));
    const bool success = status.isString() && status.toString() == QLatin1String("success");
    if (outcome.kind != (success ? Outcome::Kind::Success : Outcome::Kind::Failure) ||
        !outcome.entity || &outcome.entity->entityClass() != &cls)
        std::abort();
}

QStringList& loggedLines() {
    static QStringList lines;
    return lines;
}

// A password the body carries at its top level, when it is plain enough to
// look for in the log and appears nowhere else in the body.
QString topLevelPassword(const QByteArray& body, const QJsonDocument& doc) {
    if (!doc.isObject())
        return {};
    const QString password = doc.object().value(QStringLiteral("password")).toString();
    if (password.size() < 6)
        return {};
    for (const QChar c : password)
        if (!c.isLetterOrNumber() || c.unicode() > 0x7F)
            return {};
    if (body.count(password.toLatin1()) != 1)
        return {};
    return password;
}

void checkLog(const QByteArray& body, const QJsonDocument& doc) {
    ExchangeRecord record;
    record.request =
        ExchangeRecord::Request{QStringLiteral("https://127.0.0.1/qlrt/App/"), "POST", {}, body};
    record.httpStatus = 200;
    record.replyHeaders = {{"Content-Type", "application/json"}};
    record.body = body;
    loggedLines().clear();
    BrCommunicator::printLog(record);
    const QString password = topLevelPassword(body, doc);
    for (const QString& line : loggedLines()) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            std::abort(); // one item spread over lines
        if (!password.isEmpty() && line.contains(password))
            std::abort(); // a password in the log
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString& line) { loggedLines().append(line); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const ReplyClass& reply = replyClasses()[data[0] % replyClasses().size()];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const bool isObject = error.error == QJsonParseError::NoError && doc.isObject();
    checkDecision(body, doc, isObject, reply.cls());
    checkLog(body, doc);
    if (!isObject)
        return 0;
    const EntityPtr entity = JsonUtility::decodeEntity(doc.object(), reply.cls());
    if (!entity || &entity->entityClass() != &reply.cls())
        std::abort();
    readAll(*entity, 0);
    checkTextFields(doc.object(), *entity);
    (void)JsonUtility::fieldValuesByName(*entity);
    if (reply.respond)
        reply.respond(entity, doc.object());
    return 0;
}
