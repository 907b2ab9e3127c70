// Another public call made while a payment's money is at stake: the money
// request out at the gateway, its approval held, the approval's completion
// out, the alert of a lost answer up, a refusal's alert up, or the
// withdrawal of an approval out. The header of the other call names the other
// reader, or no reader at all (which means the MP200), and another language.
// The payment answers once, true to the money and on its own reader; the
// other call answers once on its own header (the reader update, which needs
// the reader, is turned away as busy); the payment's reader type and
// language are still the payment's once the other call has started, its
// money requests name its own reader, and the next payment runs.
#include "FaultRig.h"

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

using Call = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                   ZorvCompletion);

// Another call, what it asks, and the gateway command it sends; none for the
// reader update.
struct OtherCall {
    const char* name;
    Call call;
    std::vector<std::pair<const ZorvRequestParam& (*)(), const char*>> request;
    std::optional<Command> command;
};

const OtherCall kOtherCalls[] = {
    {"Update", &ZorvHandler::requestReaderAppUpdateBT, {}, std::nullopt},
    {"Refund", &ZorvHandler::requestRefund, {{&K::orderId, "ORDER-OTHER"}}, Command::Refund},
    {"Cancel", &ZorvHandler::requestCancel, {{&K::orderId, "ORDER-OTHER"}}, Command::Cancel},
    {"History", &ZorvHandler::requestSearchTransactionHistory, {}, Command::Search},
    {"Report",
     &ZorvHandler::requestReport,
     {{&K::reportTimeFrom, "20260101000000"}, {&K::reportTimeTo, "20260102000000"}},
     Command::Report},
    {"Receipt",
     &ZorvHandler::requestSendReceipt,
     {{&K::orderId, "ORDER-OTHER"}, {&K::email, "shop@example.com"}},
     Command::Resend},
    {"Password",
     &ZorvHandler::requestChangePassword,
     {{&K::oldPasswd, "pass-7"}, {&K::newPasswd, "pass-8"}},
     Command::Change},
    {"PointCard",
     &ZorvHandler::requestTCardAccount,
     {{&K::cardReaderId, "R-1"}, {&K::dataType, "1"}, {&K::stripeData, "AB"}, {&K::ksn, "K"}},
     Command::TCardAccount},
};

// The gateway refuses the other call's request with this code: its own
// answer then carries it.
const char* const kOtherRefusal = "G01";

struct Row {
    Reader reader;
    Moment moment;
    int call;
    // The other call's header names a reader: the update the MP200 (the
    // only one it takes), every other call the reader the payment is not on.
    bool namesReader;
    std::string name;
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
        called = true;
        moneyAtCall = PaymentLedger::current()->money();
        ZorvRequestDictionary header = this->header(otherReader());
        header.insert(K::locale(), "ja");
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other().request)
            request.insert(key(), value);
        (handler.get()->*other().call)(header, request, [this](const ZorvResponseDictionary& r) {
            otherAnswers.push_back(r);
        });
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
        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
        endpoint.address = mp200.socketPath();
        endpoint.name = QStringLiteral("MP200");
        endpoint.protocolStrings = {mp200.config().protocolString};
        endpoint.serialNumber = QStringLiteral("SN-OTHER-CALL");
        AccessoryManager::shared().attach(endpoint);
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

} // namespace
} // namespace zorv::test
