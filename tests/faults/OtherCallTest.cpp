// Another public call made while a payment's money is at stake: the money
// request out at the gateway, its approval held, the approval's completion
// out, the alert of a lost answer up, a refusal's alert up, or the
// withdrawal of an approval out. The header of the other call names the other
// reader, or no reader at all (which means the MP200), and another language.
// The payment answers once, true to the money and on its own reader; the
// other call answers once on its own header (the reader update, which needs
// the reader, is turned away as busy); the payment's reader type and
// language are still the payment's once the other call has started, its
// money requests name its own reader, and the next payment runs. A second
// table has the other call, under another account, answer at once for a key
// its request lacks while the approval is held, and the host take its window
// back as it hears that answer: the withdrawal that follows is the
// payment's own.
#include "FaultRig.h"
#include "HostTakeBack.h"
#include "OtherCalls.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QUuid>
#include <algorithm>
#include <string_view>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;
using F = GatewayFault;

enum class Reader { Mp200, Ipos };

const char* nameOf(Reader reader) {
    return reader == Reader::Mp200 ? "Mp200" : "Ipos";
}
const char* headerOf(Reader reader) {
    return reader == Reader::Mp200 ? "ctMP200" : "iPOS";
}

// Where the payment's money stands as the other call comes: Answered holds
// the approval before anything completes it, ApprovedHeld has its completion
// out. The lost answer's and the refusal's alerts show on the iPos once its
// reader is reset: there they are up after the reset.
enum class Moment { RequestOut, Answered, ApprovedHeld, AlertUp, Refused, WithdrawalOut };
const Moment kMoments[] = {Moment::RequestOut, Moment::Answered, Moment::ApprovedHeld,
                           Moment::AlertUp,    Moment::Refused,  Moment::WithdrawalOut};

const char* nameOf(Moment moment) {
    static const char* const names[] = {"RequestOut", "Answered", "ApprovedHeld",
                                        "AlertUp",    "Refused",  "WithdrawalOut"};
    return names[int(moment)];
}

// The payment's ledger as the other call comes: each moment is a state of
// its own (the approval's completion out counts as out).
PaymentLedger::Money moneyAt(Moment moment) {
    using Money = PaymentLedger::Money;
    switch (moment) {
    case Moment::RequestOut:
    case Moment::ApprovedHeld:
        return Money::Out;
    case Moment::Answered:
        return Money::Held;
    case Moment::AlertUp:
        return Money::Unanswered;
    case Moment::Refused:
        return Money::Refused;
    case Moment::WithdrawalOut:
        break;
    }
    return Money::Withdrawing;
}

// The money requests of each payment: the order, then its completion. The
// MP200 pays with a chip, the iPos with a swipe.
Command orderOf(Reader reader) {
    return reader == Reader::Mp200 ? Command::EmvAuthorize : Command::Payment;
}
Command completionOf(Reader reader) {
    return reader == Reader::Mp200 ? Command::EmvAdvice : Command::Capture;
}

// The account of the payment (the rig's header), and another one the gateway
// does not know.
const char* const kPaymentAccount = "merchant-7";
const char* const kOtherAccount = "merchant-other";

struct Row {
    Reader reader;
    Moment moment;
    int call;
    // The other call's header names a reader: the update the MP200 (the
    // only one it takes), every other call the reader the payment is not on.
    bool namesReader;
    std::string name;
    // The other call, under another account, leaves this key out of its
    // request (or holds it empty): it answers at once, inside the call.
    const ZorvRequestParam& (*missing)() = nullptr;
    bool emptied = false;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (Reader reader : {Reader::Mp200, Reader::Ipos})
        for (Moment moment : kMoments)
            for (int call = 0; call < int(std::size(kOtherCalls)); ++call)
                for (bool namesReader : {false, true})
                    out.push_back({reader, moment, call, namesReader,
                                   std::string("OtherCall_") + nameOf(reader) + "_" +
                                       nameOf(moment) + "_" + kOtherCalls[call].name +
                                       (namesReader ? "_NamingAReader" : "_NamingNoReader")});
    return out;
}

class OtherCallDuringPayment : public FaultRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        if (GetParam().reader == Reader::Ipos) {
            ASSERT_TRUE(useIposReader());
        } else {
            resetMp200Link();
            ASSERT_TRUE(mp200.listen(QStringLiteral("zorv-other-call-") +
                                     QUuid::createUuid().toString(QUuid::Id128)));
        }
        const sim::ScriptedReply refusal = sim::ScriptedReply::json(
            {{"status", "failure"}, {"resultCode", kOtherRefusal}, {"message", "Not now."}});
        for (const OtherCall& call : kOtherCalls)
            if (call.command)
                gateway.setCommandScript(
                    *call.command, [refusal](const sim::RecordedRequest&) { return refusal; });
    }
    void TearDown() override {
        QObject::disconnect(&mp200, nullptr, &context, nullptr);
        player.reset();
        FaultRig::TearDown();
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        if (GetParam().reader == Reader::Ipos) {
            leaveIposReader();
        } else {
            PmTransactionEntity::instance().mp200TransactionObject.reset();
            resetMp200Link();
        }
    }
    static IPosAudioRig& rig() { return IPosAudioRig::shared(); }

    const OtherCall& other() const { return kOtherCalls[GetParam().call]; }

    // The reader the other call's header names; null for none.
    const char* otherReader() const {
        const Row& row = GetParam();
        if (!row.namesReader)
            return nullptr;
        if (!other().command)
            return "ctMP200";
        return row.reader == Reader::Mp200 ? "iPOS" : "ctMP200";
    }

    // The other call, in Japanese; the payment's money is noted as it comes,
    // its reader type and language as it returns.
    void callOther() {
        const Row& row = GetParam();
        called = true;
        moneyAtCall = PaymentLedger::current()->money();
        ZorvRequestDictionary header = this->header(otherReader());
        header.insert(K::locale(), "ja");
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other().request)
            request.insert(key(), value);
        if (row.missing) {
            header.insert(K::userId(), kOtherAccount);
            header.insert(K::userPassword(), "pass-other");
            request.remove(row.missing());
            if (row.emptied)
                request.insert(row.missing(), QString());
        }
        (handler.get()->*other().call)(header, request, [this](const ZorvResponseDictionary& r) {
            otherAnswers.push_back(r);
            if (onOtherAnswer)
                onOtherAnswer();
        });
        answeredInsideCall = !otherAnswers.empty();
        readerAfterCall = PcHttpConfig::instance().cardReaderType();
        languageAfterCall = PcLanguageManager::instance().currentLanguage();
    }

    bool alertUp() const {
        return sent(orderOf(GetParam().reader)) == 1 &&
               screenNow().startsWith(QLatin1String("AlertController"));
    }
    // The screen the other call waits for, the person leaving it untapped
    // until the call has come: the lost answer's or the refusal's alert, the
    // iPos signature over the approval held.
    bool atTheMomentsScreen() const {
        switch (GetParam().moment) {
        case Moment::AlertUp:
        case Moment::Refused:
            return alertUp();
        case Moment::Answered:
            return GetParam().reader == Reader::Ipos && screenNow() == QLatin1String("PsSignature");
        default:
            return false;
        }
    }
    bool personHeld() const override {
        return (!called && atTheMomentsScreen()) || FaultRig::personHeld();
    }

    void pay() {
        const Row& row = GetParam();
        const Command order = orderOf(row.reader);
        switch (row.moment) {
        case Moment::RequestOut:
            injectAt(order, 1, F::None, std::nullopt, [this] { callOther(); });
            break;
        case Moment::Answered:
            // The MP200 is handed the approval for its advice; the iPos
            // shows the signature.
            if (row.reader == Reader::Mp200)
                QObject::connect(&mp200, &sim::Mp200Simulator::messageReceived, &context,
                                 [this](const sim::Mp200SimMessage& m) {
                                     if (!called && m.kind == QLatin1String("EMVAuthorize"))
                                         callOther();
                                 });
            break;
        case Moment::ApprovedHeld:
            injectAt(completionOf(row.reader), 1, F::None, std::nullopt, [this] { callOther(); });
            break;
        case Moment::AlertUp:
            injectAt(order, 1, F::CloseBeforeReply);
            break;
        case Moment::Refused:
            injectAt(order, 1, F::Refusal);
            break;
        case Moment::WithdrawalOut:
            // The MP200 gives up in place of its advice, the person cancels
            // the iPos signature: the approval is withdrawn.
            injectAt(Command::Terminate, 1, F::None, std::nullopt, [this] { callOther(); });
            break;
        }
        setOnWatch([this] {
            if (!called && atTheMomentsScreen())
                callOther();
        });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        if (row.reader == Reader::Mp200)
            startMp200(row.moment == Moment::WithdrawalOut ? "chip-cancel-before-advice"
                                                           : "chip-approved");
        else
            startIpos(request);
        std::optional<ScreenAct> act;
        if (row.reader == Reader::Ipos && row.moment == Moment::WithdrawalOut)
            act = ScreenAct{"PsSignature", "buttonCancel"};
        startDriver(
            {true, row.reader == Reader::Ipos ? QStringList{"payButton"} : QStringList{}, {}, {}},
            act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header(headerOf(row.reader)), request, collect());
    }

    void startMp200(const char* profile) {
        playCard(profile);
        gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
        plugInMp200(mp200, "SN-OTHER-CALL");
        readerActivity = [this] {
            return int(mp200.received().size());
        };
    }

    // The MP200 plays the card `profile` from now on.
    void playCard(const char* profile) {
        QString error;
        auto card = sim::CardProfile::named(QString::fromLatin1(profile), &error);
        ASSERT_TRUE(card) << error.toStdString();
        player.reset();
        player = std::make_unique<sim::CardProfilePlayer>(*card, mp200, gateway);
    }

    void startIpos(ZorvRequestDictionary& request) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(sim::cardProfile("swipe"), terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "0");
    }

    // The order reference each request of `command` named.
    QList<QByteArray> referencesOf(Command command) const {
        QList<QByteArray> named;
        for (const auto& r : gateway.requests())
            if (r.command == command)
                named << r.json().value("orderReferenceID").toString().toUtf8();
        return named;
    }

    // The gateway's requests of `command`, each with the reader it names.
    QList<QByteArray> readersNamed(Command command) const {
        QList<QByteArray> named;
        for (const auto& r : gateway.requests())
            if (r.command == command)
                named << r.header("X-KDReader-Type").value_or("<none>");
        return named;
    }

    // Once the payment has answered: the next one runs, on the same reader
    // with the same card, to success.
    void expectTheNextPaymentRuns() {
        const Row& row = GetParam();
        answers.clear();
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        if (row.reader == Reader::Ipos)
            startIpos(request);
        else
            playCard("chip-approved");
        driver = std::make_unique<demo::DemoScreenDriver>(
            *Application::shared().window(),
            demo::DemoActing{true,
                             row.reader == Reader::Ipos ? QStringList{"payButton"} : QStringList{},
                             {},
                             {}});
        handler->startPayment(header(headerOf(row.reader)), request, collect());
        ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 10000))
            << "the next payment never answered";
        EXPECT_EQ(status(), "success") << answer().toJson().toStdString();
    }

    sim::Mp200Simulator mp200;
    std::unique_ptr<sim::CardProfilePlayer> player;
    QObject context;
    bool called = false;
    std::optional<PaymentLedger::Money> moneyAtCall;
    std::vector<ZorvResponseDictionary> otherAnswers;
    // What the host does as it hears the other call's answer.
    std::function<void()> onOtherAnswer;
    bool answeredInsideCall = false;
    std::optional<CardReaderType> readerAfterCall;
    std::optional<LanguageTypeInApp> languageAfterCall;
};

TEST_P(OtherCallDuringPayment, EachAnswersOnceOnItsOwnHeader) {
    const Row& row = GetParam();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    ASSERT_TRUE(called) << "the payment ended before the other call";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp);

    ASSERT_EQ(moneyAtCall, moneyAt(row.moment))
        << "the other call came at " << PaymentLedger::nameOf(*moneyAtCall);

    // The payment's one answer, true to the money: the lost answer's doubt,
    // the refusal, the approval taken, or, with the approval withdrawn, the
    // ending that withdrew it (the MP200 reader's cancel, the person's).
    const char* code = nullptr;
    switch (row.moment) {
    case Moment::AlertUp:
        code = "1006";
        break;
    case Moment::Refused:
        code = "102";
        break;
    case Moment::WithdrawalOut:
        code = row.reader == Reader::Mp200 ? "9001" : "9010";
        break;
    default:
        break;
    }
    EXPECT_EQ(status(), code ? "failure" : "success") << answer().toJson().toStdString();
    if (code) {
        EXPECT_EQ(errorCode(), code);
    }
    // Each money request once: the order, its completion where it was
    // taken, and the withdrawal of the approved order where it was withdrawn.
    EXPECT_EQ(sent(orderOf(row.reader)), 1);
    EXPECT_EQ(sent(completionOf(row.reader)), code ? 0 : 1);
    const QList<QByteArray> orders = referencesOf(orderOf(row.reader));
    const QList<QByteArray> withdrawn = referencesOf(Command::Terminate);
    if (row.moment == Moment::WithdrawalOut) {
        EXPECT_EQ(withdrawn, orders) << "the withdrawal names another order";
    } else {
        EXPECT_TRUE(withdrawn.isEmpty()) << "nothing approved stood to withdraw";
    }
    // The payment kept its reader and its language past the other call, and
    // its money requests name its reader.
    EXPECT_EQ(readerAfterCall,
              row.reader == Reader::Mp200 ? CardReaderType::MP200 : CardReaderType::iPos);
    EXPECT_EQ(languageAfterCall, LanguageTypeInApp::ENGLISH);
    for (Command money : {orderOf(row.reader), completionOf(row.reader)})
        for (const QByteArray& named : readersNamed(money))
            EXPECT_EQ(named, headerOf(row.reader)) << test::nameOf(money);

    // The other call's own answer.
    ASSERT_TRUE(runUntil([this] { return !otherAnswers.empty(); }));
    drainEvents();
    ASSERT_EQ(otherAnswers.size(), 1u);
    const ZorvResponseDictionary& theirs = otherAnswers.front();
    EXPECT_EQ(theirs.text(R::status()), "failure") << theirs.toJson().toStdString();
    if (!other().command) {
        // Busy with the payment where the header is right; the header's own
        // fault where it names no reader.
        EXPECT_EQ(theirs.text(R::errorCode()), row.namesReader ? "3999" : "3203");
    } else {
        EXPECT_EQ(theirs.text(R::errorCode()), kOtherRefusal);
        const QList<QByteArray> named = readersNamed(*other().command);
        ASSERT_EQ(named.size(), 1);
        EXPECT_EQ(named.front(), otherReader() ? otherReader() : "ctMP200");
    }

    expectTheNextPaymentRuns();
}

INSTANTIATE_TEST_SUITE_P(Table, OtherCallDuringPayment, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// The approval held (the MP200 chip's with the reader, the iPos swipe's
// behind its signature), another call under another account misses a key of
// its request and answers at once, inside the call; the host takes its
// window back as it hears that answer. The MP200 withdraws the approval
// within the take-back; the iPos resets its reader first and withdraws on a
// later turn, so there the refund's and the cancel's rows stand for all.
std::vector<Row> atOnceRows() {
    struct Missing {
        const char* call;
        const ZorvRequestParam& (*key)();
        bool emptied;
    };
    const Missing missing[] = {
        {"Refund", &K::orderId, false}, {"Cancel", &K::orderId, false},
        {"Cancel", &K::orderId, true},  {"Report", &K::reportTimeTo, false},
        {"Receipt", &K::email, false},  {"Password", &K::newPasswd, false},
        {"PointCard", &K::ksn, false},
    };
    std::vector<Row> out;
    for (Reader reader : {Reader::Mp200, Reader::Ipos})
        for (const Missing& m : missing) {
            if (reader == Reader::Ipos && std::string_view(m.call) != "Refund" &&
                std::string_view(m.call) != "Cancel")
                continue;
            const auto call = std::find_if(
                std::begin(kOtherCalls), std::end(kOtherCalls),
                [&](const OtherCall& c) { return std::string_view(c.name) == m.call; });
            Row row{reader, Moment::Answered, int(call - std::begin(kOtherCalls)), false,
                    std::string("AtOnce_") + nameOf(reader) + "_" + m.call +
                        (m.emptied ? "_Empty_" : "_Without_") + m.key().rawValue().toStdString()};
            row.missing = m.key;
            row.emptied = m.emptied;
            out.push_back(row);
        }
    return out;
}

// Whatever the other call lent, the host's take-back in its answer meets the
// payment's own settings: every request of the payment carries the payment's
// account and reader, so the withdrawal of its approval is the gateway's to
// take; the payment answers once with the ending of a take-back there, and
// the next payment runs.
class OtherCallDuringPaymentAnsweringAtOnce : public OtherCallDuringPayment {
protected:
    void SetUp() override {
        OtherCallDuringPayment::SetUp();
        windows = std::make_unique<HostWindows>();
        onOtherAnswer = [this] {
            requestsAtTakeBack = gateway.requests().size();
            windows->takeBack(Way::HandedBack);
            driver.reset();
        };
    }
    void TearDown() override {
        OtherCallDuringPayment::TearDown();
        windows.reset();
        drainEvents();
    }
    bool hostScreenBack() const override {
        return runUntil([this] { return windows->asTheHostHadThem(); });
    }

    std::unique_ptr<HostWindows> windows;
    std::size_t requestsAtTakeBack = 0;
};

// The account a request's digest header names.
std::string accountOf(const sim::RecordedRequest& r) {
    const QList<QByteArray> parts =
        r.header("content-hmac").value_or(r.header("content-mhmac").value_or("")).split(' ');
    return parts.size() > 1 ? parts[1].toStdString() : "<none>";
}

TEST_P(OtherCallDuringPaymentAnsweringAtOnce, TheTakeBackInItsAnswerWithdrawsAsThePayment) {
    const Row& row = GetParam();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    ASSERT_TRUE(called) << "the payment ended before the other call";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "the payment waited on a person nobody could be";
    ASSERT_EQ(moneyAtCall, PaymentLedger::Money::Held)
        << "the other call came at " << PaymentLedger::nameOf(*moneyAtCall);

    // The other call answered inside the call, once, and sent nothing.
    EXPECT_TRUE(answeredInsideCall);
    drainEvents();
    ASSERT_EQ(otherAnswers.size(), 1u);
    EXPECT_EQ(otherAnswers.front().text(R::errorCode()), "3300")
        << otherAnswers.front().toJson().toStdString();
    EXPECT_EQ(sent(*other().command), 0);

    // The approval is withdrawn once, as the payment's: a cancel on the
    // MP200; behind the iPos signature, the signature's own ending. Nothing
    // is left standing.
    if (row.reader == Reader::Mp200) {
        EXPECT_EQ(status(), "cancel") << answer().toJson().toStdString();
    } else {
        EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
        EXPECT_EQ(errorCode(), "9010");
    }
    EXPECT_NE(answer().text(R::errorMessage()), localizedString("Zorv_SDK_Error_OrderMayStand"));
    EXPECT_FALSE(PmTransactionEntity::instance().isTransactionIncompleteError);
    EXPECT_EQ(sent(orderOf(row.reader)), 1);
    EXPECT_EQ(sent(completionOf(row.reader)), 0);
    const QList<QByteArray> orders = referencesOf(orderOf(row.reader));
    EXPECT_EQ(referencesOf(Command::Terminate), orders) << "the withdrawal names another order";
    EXPECT_EQ(unrefused(Command::Terminate), 1);
    EXPECT_EQ(moneyRequestsFrom(requestsAtTakeBack), 0)
        << "money was asked for after the take-back";
    for (const sim::RecordedRequest& r : gateway.requests()) {
        const std::string command = r.command ? test::nameOf(*r.command) : r.path.toStdString();
        EXPECT_EQ(accountOf(r), kPaymentAccount) << command;
        EXPECT_TRUE(r.digestValid) << command;
        EXPECT_EQ(r.header("X-KDReader-Type").value_or("<none>"), headerOf(row.reader)) << command;
    }

    windows->handOverAgain();
    expectTheNextPaymentRuns();
}

INSTANTIATE_TEST_SUITE_P(Table, OtherCallDuringPaymentAnsweringAtOnce,
                         ::testing::ValuesIn(atOnceRows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
