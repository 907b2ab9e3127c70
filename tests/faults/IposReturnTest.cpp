// The iPos reader's jack unplugged and plugged back (a blink of its link) at
// each point where a payment's money is out or stands, beside the same with
// the plug left out (the reader's loss) or never pulled.
#include "IposReaderEnd.h"
#include "IposRig.h"

#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos-device/Packet.h"
#include "reader/ipos/MPOSService.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QApplication>
#include <QEvent>
#include <QJsonDocument>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

// Where the money stands when the jack is pulled.
enum class At {
    SwipePaymentOut,      // the swipe's fast payment at the gateway
    ChipAuthorisationOut, // the chip's authorisation at the gateway
    ApprovalAtReader,     // the chip's approval with the reader, before its batch data
    DeclineAtReader,      // declined into its advice, the reader holding the gateway's data
    AdviceOut,            // the chip's advice at the gateway
    AccrualOut,           // the member card's accrual at the gateway
    AccrualRefusalAlert,  // its refusal's alert up, the accrual answered
    ApplicationChoice,    // the chip's application list on top
    ApplicationAsked,     // the reader asks for the application, the list not yet shown
};

const char* nameOf(At at) {
    static const char* const names[] = {
        "SwipePaymentOut", "ChipAuthorisationOut", "ApprovalAtReader",    "DeclineAtReader",
        "AdviceOut",       "AccrualOut",           "AccrualRefusalAlert", "ApplicationChoice",
        "ApplicationAsked"};
    return names[int(at)];
}

// What the jack does there.
enum class Jack {
    Steady,             // never pulled
    Unplugged,          // pulled for good
    Blink,              // pulled and plugged back at once
    BlinkThenUnplugged, // pulled, plugged back, pulled again for good
    BackAtStart,        // pulled, plugged back once the card scene waits for it
};

const char* nameOf(Jack jack) {
    static const char* const names[] = {"Steady", "Unplugged", "Blink", "BlinkThenUnplugged",
                                        "BackAtStart"};
    return names[int(jack)];
}

// What the reader says once the jack did its part, while the money at `at`
// is still out: the card's word again, or the reader's cancel word.
enum class Word { None, CardAgain, ReaderCancel };

const char* nameOf(Word word) {
    static const char* const names[] = {"", "_CardAgain", "_ReaderCancel"};
    return names[int(word)];
}

// Where the jack is pulled and what follows, the jack aside.
struct Situation {
    const char* profile;
    At at;
    // The gateway's answer to the request at `at`: its own, or refused with
    // this code.
    const char* refusedWith = nullptr;
    // The chip's authorisation declined into its advice with this code.
    const char* declinedWith = nullptr;
    // The withdrawal of an approval refused.
    bool withdrawalRefused = false;
    Word word = Word::None;
    // The card at the reader for the Start a refusal offers again (the
    // member card's new swipe after its 115); null: none.
    const char* next = nullptr;
    // While the next card's request is out, the reader says that card's
    // word again.
    bool nextWordAgain = false;
    // The reset that follows a refusal ending the payment is held at the
    // reader, and the person reaches for Start meanwhile.
    bool startDuringEnding = false;
};

// How the payment answers.
struct Outcome {
    const char* status;
    // The answer's error code (null: none) and result code ("-": no key;
    // null: not read, as on a success, whose result code another table
    // reads).
    const char* errorCode;
    const char* resultCode;
    // The money requests in order: command, the order reference and order
    // number it names, and the order number its reply names, numbered as
    // they first appear ("-": none).
    QStringList money;
    // The order the answer names, numbered as in `money` ("-": none), and
    // its method code.
    const char* names;
    // The order reference the answer names, numbered as in `money`.
    const char* reference;
    // Trades started on the reader: one per reading.
    int starts = 1;
};

struct Row {
    Situation situation;
    Jack jack;
    Outcome outcome;
    std::string name = {};
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::string nameOf(const Situation& s) {
    std::string name = std::string(nameOf(s.at)) + "_" + s.profile +
                       (s.refusedWith ? std::string("_Refused") + s.refusedWith : "") +
                       (s.declinedWith ? std::string("_Declined") + s.declinedWith : "") +
                       (s.withdrawalRefused ? "_WithdrawalRefused" : "") + nameOf(s.word) +
                       (s.next ? std::string("_Then_") + s.next : "") +
                       (s.nextWordAgain ? "_ItsWordAgain" : "") +
                       (s.startDuringEnding ? "_StartDuringTheReset" : "");
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Each situation with the jack steady, pulled for good, or pulled and
// plugged back (at once, then perhaps pulled again; or once the scene waits
// for it): the controls beside the blinks.
std::vector<Row> rows() {
    std::vector<Row> out;
    const auto add = [&out](const Situation& s, const std::vector<Jack>& jacks, const Outcome& o) {
        for (Jack jack : jacks)
            out.push_back({s, jack, o, nameOf(s) + "_" + nameOf(jack)});
    };
    const std::vector<Jack> kLoss{Jack::Unplugged, Jack::Blink, Jack::BlinkThenUnplugged};
    const std::vector<Jack> kEvery{Jack::Steady, Jack::Unplugged, Jack::Blink,
                                   Jack::BlinkThenUnplugged};
    const std::vector<Jack> kRetry{Jack::Steady, Jack::Blink, Jack::BackAtStart};

    // ---- The reader in the chip's dialogue: the plug pulled is its loss ----
    // The chip's authorisation out, or its approval with the reader: the
    // first pull ends the payment, however soon the plug is back, and
    // whatever pull follows: the approval is withdrawn and the reader's
    // loss is the answer, naming no order; a refused withdrawal answers
    // 9010 naming the approved order. Beside it the jack left alone.
    const Outcome chipPays{"success", nullptr,
                           nullptr,   {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O1"},
                           "O1 001",  "R1"};
    const Outcome chipLost{"failure", "5107", "5107", {"EmvAuthorize R1 - O1", "Terminate R1 - -"},
                           "- ",      "R1"};
    const Outcome chipMayStand{"failure", "9010", "-", {"EmvAuthorize R1 - O1", "Terminate R1 - -"},
                               "O1 ",     "R1"};
    add({.profile = "chip-online", .at = At::ChipAuthorisationOut}, {Jack::Steady}, chipPays);
    add({.profile = "chip-online", .at = At::ChipAuthorisationOut}, kLoss, chipLost);
    add({.profile = "chip-online", .at = At::ApprovalAtReader}, kLoss, chipLost);
    add({.profile = "chip-online", .at = At::ChipAuthorisationOut, .withdrawalRefused = true},
        kLoss, chipMayStand);
    add({.profile = "chip-online", .at = At::ApprovalAtReader, .withdrawalRefused = true}, kLoss,
        chipMayStand);
    // Declined into its advice, the reader holding the gateway's data: a
    // decline that refuses the card is the answer, with its order; one
    // that asks for the card again decided nothing, and the loss answers.
    add({.profile = "chip-online", .at = At::DeclineAtReader, .declinedWith = "905"}, kLoss,
        {"failure", "905", "905", {"EmvAuthorize R1 - O1"}, "O1 ", "R1"});
    add({.profile = "chip-online", .at = At::DeclineAtReader, .declinedWith = "107"}, kLoss,
        {"failure", "5107", "5107", {"EmvAuthorize R1 - O1"}, "- ", "R1"});
    // Refused with a code that asks for the card again: with the jack left
    // alone the next card pays; pulled during the authorisation, the loss
    // had ended the payment before the refusal came.
    add({.profile = "chip-online",
         .at = At::ChipAuthorisationOut,
         .refusedWith = "104",
         .next = "swipe"},
        {Jack::Steady},
        {"success",
         nullptr,
         nullptr,
         {"EmvAuthorize R1 - O1", "FastPayment R2 - O2", "Capture - O2 O2"},
         "O2 001",
         "R2",
         2});
    add({.profile = "chip-online",
         .at = At::ChipAuthorisationOut,
         .refusedWith = "104",
         .next = "swipe"},
        {Jack::Blink, Jack::BackAtStart},
        {"failure", "5107", "5107", {"EmvAuthorize R1 - O1"}, "- ", "R1"});
    // The application list on top: the list's own lost-reader ending (its
    // alert over it, the reset, the failure) answers as the card scene's
    // does. Asked for and not yet shown, the reader's loss heard first:
    // the reading has ended, and the list never shows.
    for (At at : {At::ApplicationChoice, At::ApplicationAsked})
        add({.profile = "chip-two-apps", .at = at}, kLoss,
            {"failure", "5107", "5107", {}, "- ", "-"});

    // ---- The reader's dialogue over: the money decides ----
    // The swipe's fast payment, the chip's advice, the member card's
    // accrual out: neither the pull nor the plug back moves anything, nor
    // does the reader's word after it; the approval pays.
    for (Word word : {Word::None, Word::CardAgain, Word::ReaderCancel}) {
        add({.profile = "swipe", .at = At::SwipePaymentOut, .word = word},
            word == Word::None ? kEvery : kRetry,
            {"success",
             nullptr,
             nullptr,
             {"FastPayment R1 - O1", "Capture - O1 O1"},
             "O1 001",
             "R1"});
        add({.profile = "chip-online", .at = At::AdviceOut, .word = word},
            word == Word::None ? kEvery : kRetry, chipPays);
        add({.profile = "member-jis2", .at = At::AccrualOut, .word = word},
            word == Word::None ? kEvery : kRetry,
            {"success", nullptr, nullptr, {"Accrual R1 - O1"}, "O1 A01", "R1"});
    }
    add({.profile = "member-jis2", .at = At::AccrualOut, .refusedWith = "102"}, kRetry,
        {"failure", "102", "102", {"Accrual R1 - O1"}, "O1 ", "R1"});
    // Refused for good: Start, which the plug back might have offered
    // over the money out, is not there while the reader is reset for the
    // ending, and the refusal answers with its order.
    add({.profile = "swipe",
         .at = At::SwipePaymentOut,
         .refusedWith = "102",
         .startDuringEnding = true},
        {Jack::Steady, Jack::Blink},
        {"failure", "102", "102", {"FastPayment R1 - O1"}, "O1 ", "R1"});
    add({.profile = "chip-online", .at = At::AdviceOut, .refusedWith = "102"},
        {Jack::Steady, Jack::Blink},
        {"failure", "102", "102", {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O2"}, "O2 ", "R1"});

    // ---- What the return marks ends with the money it came back over ----
    // Refused with a code that asks for the card again (the swipe's 103 or
    // 201, the advice's 104 or 201, the member card's 115), the jack pulled
    // and plugged back while that request was out, or plugged back only once
    // the card scene waits for it: the next card is read in a reading of its
    // own, and pays under its own reference and order, its word said again
    // while its own request is out changing nothing. The 115 alert's OK
    // starts no swipe on a reader that is not there: the guide asks for it,
    // and its return offers Start.
    for (bool again : {false, true}) {
        add({.profile = "swipe",
             .at = At::SwipePaymentOut,
             .refusedWith = "103",
             .next = "swipe",
             .nextWordAgain = again},
            kRetry,
            {"success",
             nullptr,
             nullptr,
             {"FastPayment R1 - O1", "FastPayment R2 - O2", "Capture - O2 O2"},
             "O2 001",
             "R2",
             2});
        add({.profile = "swipe",
             .at = At::SwipePaymentOut,
             .refusedWith = "201",
             .next = "chip-online",
             .nextWordAgain = again},
            kRetry,
            {"success",
             nullptr,
             nullptr,
             {"FastPayment R1 - O1", "EmvAuthorize R2 - O2", "EmvAdvice R2 O2 O2"},
             "O2 001",
             "R2",
             2});
        add({.profile = "chip-online",
             .at = At::AdviceOut,
             .refusedWith = "104",
             .next = "swipe",
             .nextWordAgain = again},
            kRetry,
            {"success",
             nullptr,
             nullptr,
             {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O2", "FastPayment R2 - O3",
              "Capture - O3 O3"},
             "O3 001",
             "R2",
             2});
        add({.profile = "chip-online",
             .at = At::AdviceOut,
             .refusedWith = "201",
             .next = "chip-online",
             .nextWordAgain = again},
            kRetry,
            {"success",
             nullptr,
             nullptr,
             {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O2", "EmvAuthorize R2 - O3",
              "EmvAdvice R2 O3 O3"},
             "O3 001",
             "R2",
             2});
        for (Word word : {Word::None, Word::CardAgain})
            add({.profile = "member-jis2",
                 .at = At::AccrualOut,
                 .refusedWith = "115",
                 .word = word,
                 .next = "member-jis2",
                 .nextWordAgain = again},
                kRetry,
                {"success",
                 nullptr,
                 nullptr,
                 {"Accrual R1 - O1", "Accrual R2 - O2"},
                 "O2 A01",
                 "R2",
                 2});
    }
    // The jack pulled and plugged back while the 115 refusal's alert is up:
    // the alert's OK has the reader back swipe the next member card, which
    // is credited under its own reference and order.
    add({.profile = "member-jis2",
         .at = At::AccrualRefusalAlert,
         .refusedWith = "115",
         .next = "member-jis2"},
        {Jack::Steady, Jack::Blink},
        {"success", nullptr, nullptr, {"Accrual R1 - O1", "Accrual R2 - O2"}, "O2 A01", "R2", 2});
    return out;
}

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The reader library says `word` of the card `profile`, as it would on its
// own.
void say(Word word, const char* profile) {
    ipos::MPOSService& facade = IPosAudioRig::shared().facade();
    if (word == Word::ReaderCancel)
        return facade.onRequestTransactionResult(TransactionResult::Cancelled);
    const QString name = QString::fromLatin1(profile);
    if (name.startsWith(QLatin1String("chip")))
        return facade.onRequestOnlineProcess(hexOf(sim::onlineChipData()));
    facade.onDoTradeResult(1, swipeData(name.startsWith(QLatin1String("member"))));
}

// Counts the chip's application lists shown, by their table's appearance,
// however briefly each is up.
class ListsShown : public QObject {
public:
    ListsShown() { qApp->installEventFilter(this); }
    ~ListsShown() override { qApp->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            watched->objectName() == QLatin1String("appliListTable"))
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

class IposReturn : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        IposRig::SetUp();
        trailsAccruals = true;
    }

    const Situation& situation() const { return GetParam().situation; }
    bool isMember() const {
        return situation().at == At::AccrualOut || situation().at == At::AccrualRefusalAlert;
    }
    // The jack waits for the refusal's alert: the person holds back there.
    bool pullUnderTheAlert() const { return situation().at == At::AccrualRefusalAlert; }
    const char* amount() const { return isMember() ? "2000" : "1500"; }
    const char* cardScene() const { return isMember() ? "PsReadMenbersNumberCard" : "PsCardRead"; }

    // The request the jack is pulled at, where the money is at the gateway.
    std::optional<Command> requestAtGateway() const {
        switch (situation().at) {
        case At::SwipePaymentOut:
            return Command::Payment;
        case At::ChipAuthorisationOut:
            return Command::EmvAuthorize;
        case At::AdviceOut:
            return Command::EmvAdvice;
        case At::AccrualOut:
        case At::AccrualRefusalAlert:
            return Command::MileAccural;
        case At::ApprovalAtReader:
        case At::DeclineAtReader:
        case At::ApplicationChoice:
        case At::ApplicationAsked:
            return std::nullopt;
        }
        return std::nullopt;
    }
    // The reader holds the chip's online answer and says nothing more.
    bool silentAtReader() const {
        return situation().at == At::ApprovalAtReader || situation().at == At::DeclineAtReader;
    }

    void present(const char* profile) {
        sim::IPosCardProfile card = sim::cardProfile(QString::fromLatin1(profile));
        if (silentAtReader() && !restarted_)
            card = sim::silentAt(card, 2);
        // The reader's own request for the application is the row's to say.
        if (situation().at == At::ApplicationAsked)
            card = sim::silentAt(card, 1);
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = amount();
        rig().present(card, terms);
    }

    // The jack as the row says, at the money; then the reader's word.
    void pullJack() {
        const Jack jack = GetParam().jack;
        if (pulled_)
            return;
        pulled_ = true;
        listsAtPull_ = lists_.count();
        if (jack != Jack::Steady) {
            rig().unplug();
            // Over the application asked for, the reader library tells of
            // the lost link in the same turn: the scene hears of it before
            // the list's push comes round.
            if (situation().at == At::ApplicationAsked)
                PcCardReaderiPosController::instance().onRequestMposDisconnected();
            letSceneHearTheReader();
        }
        if (jack == Jack::Blink || jack == Jack::BlinkThenUnplugged) {
            rig().plug();
            letSceneHearTheReader();
        }
        if (jack == Jack::BlinkThenUnplugged) {
            rig().unplug();
            letSceneHearTheReader();
        }
        if (situation().word != Word::None) {
            say(situation().word, situation().profile);
            letSceneHearTheReader();
        }
    }

    // Plugged back once the card scene waits for the reader.
    void plugBackAtStart() {
        if (GetParam().jack != Jack::BackAtStart || !pulled_ || back_ || !answeredFirst_)
            return;
        if (!settledOn(cardScene()) || PcCardReaderiPosController::instance().isResetting() ||
            !restedFor(kScreenShowsMs))
            return;
        back_ = true;
        rig().plug();
        letSceneHearTheReader();
    }

    // Start is offered again: the next card is at the reader and the person
    // taps Start. The member card's 115 alert starts its swipe itself, or
    // offers Start once the reader is back.
    void startAgain() {
        const char* next = situation().next;
        if (!next || restarted_ || !answeredFirst_)
            return;
        if (isMember()) {
            restarted_ = true;
            requestsAtRestart_ = gateway.requests().size();
            present(next);
            return;
        }
        if (!settledOn("PsCardRead"))
            return;
        QAbstractButton* start = libraryButton("buttonStartReading");
        if (!start)
            return;
        restarted_ = true;
        requestsAtRestart_ = gateway.requests().size();
        present(next);
        tap(start);
    }

    bool personHeld() const override {
        if (FaultRig::personHeld())
            return true;
        if (rowAnswered_)
            return false;
        // The row pulls the jack over the application list, and taps the
        // Start a refusal offers again.
        if (situation().at == At::ApplicationChoice && !pulled_ &&
            screenNow() == QLatin1String("PsEmvAppliSelect"))
            return true;
        if (pullUnderTheAlert() && !pulled_ && screenNow() == QLatin1String("AlertController"))
            return true;
        return situation().next && !isMember() && answeredFirst_ && !restarted_ &&
               screenNow() == QLatin1String("PsCardRead");
    }

    static sim::ScriptedReply refusal(const char* code) {
        return sim::ScriptedReply::json({{"status", "failure"},
                                         {"resultCode", code},
                                         {"message", "Refused."},
                                         {"orderID", QStringLiteral("OR%1").arg(code)}});
    }

    bool nextCardsRequest(const sim::RecordedRequest& r) const {
        return restarted_ && r.command &&
               (*r.command == Command::Payment || *r.command == Command::EmvAuthorize ||
                *r.command == Command::MileAccural);
    }

    void pay() {
        const Situation& s = situation();
        const std::optional<Command> request = requestAtGateway();
        orderMayStand = s.withdrawalRefused;
        gateway.setFault(
            [this, request,
             seen = 0](const sim::RecordedRequest& r) mutable -> std::optional<sim::ScriptedReply> {
                const Situation& s = situation();
                if (r.command == Command::Terminate && s.withdrawalRefused)
                    return replyFor(GatewayFault::Refusal);
                if (request && r.command == *request && ++seen == 1) {
                    if (!pullUnderTheAlert())
                        pullJack();
                    answeredFirst_ = true;
                    if (s.startDuringEnding)
                        rig().player()->silenceNextExit();
                    if (s.refusedWith)
                        return refusal(s.refusedWith);
                    return std::nullopt;
                }
                if (s.nextWordAgain && !saidAgain_ && nextCardsRequest(r)) {
                    saidAgain_ = true;
                    say(Word::CardAgain, s.next);
                    letSceneHearTheReader();
                }
                return std::nullopt;
            });
        if (s.declinedWith)
            gateway.setCommandScript(
                Command::EmvAuthorize,
                [code = QString::fromLatin1(s.declinedWith)](const sim::RecordedRequest& r) {
                    QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
                    reply.insert("status", "failure");
                    reply.insert("resultCode", code);
                    reply.insert("orderID", "OD" + code);
                    return sim::ScriptedReply::json(reply);
                });
        setOnWatch([this] {
            const At at = situation().at;
            // The reader has the gateway's answer to the chip.
            if (silentAtReader() && rig().player() && rig().player()->stepsTaken() > 2) {
                pullJack();
                answeredFirst_ = true;
            }
            if (at == At::ApplicationChoice && settledOn("PsEmvAppliSelect")) {
                pullJack();
                answeredFirst_ = true;
            }
            // The card's EMV run has started: the reader library asks the
            // adapter for the application, and in the same turn, the list
            // on its way, the jack is pulled.
            if (at == At::ApplicationAsked && !pulled_ && rig().player() &&
                rig().player()->stepsTaken() > 1) {
                PcCardReaderiPosController::instance().onRequestSelectEmvApp(
                    {QStringLiteral("VISA CREDIT"), QStringLiteral("VISA DEBIT")});
                pullJack();
                answeredFirst_ = true;
            }
            if (pullUnderTheAlert() && answeredFirst_ && settledOn("AlertController"))
                pullJack();
            reachForStartDuringTheReset();
            plugBackAtStart();
            startAgain();
        });
        // Once the person reached for Start, the held reset gives up.
        if (s.startDuringEnding)
            skipWhenHeld([this] { return reachedForStart_; }, ipos::IPosTiming().onlineAnswerMs);
        present(s.profile);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary call;
        call.insert(K::amount(), amount());
        call.insert(K::completeView(), "0");
        QStringList taps;
        if (isMember()) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            call.insert(K::paymentMethodCode(), "A01");
            call.insert(K::inputAmountView(), "1");
            call.insert(K::completeView(), "1");
            taps << "payButton";
        }
        startDriver({true, taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), call, collect());
    }

    // Trades started on the reader: each asks for the reader's identity
    // first.
    int startsOnReader() const {
        int starts = 0;
        for (const QByteArray& f : rig().reader().received())
            if (f.size() > 5 && quint8(f[3]) == ipos::CmdId::Command && quint8(f[4]) == 0x10 &&
                quint8(f[5]) == 0x00)
                ++starts;
        return starts;
    }

    // The money requests from `index` on, by command.
    QStringList commandsFrom(std::size_t index) const {
        static const QList<Command> kMoney{
            Command::Payment, Command::EmvAuthorize, Command::EmvAdvice, Command::EmvclAuthorize,
            Command::Capture, Command::Inquiry,      Command::Terminate, Command::MileAccural};
        QStringList out;
        const auto& all = gateway.requests();
        for (std::size_t i = index; i < all.size(); ++i)
            if (all[i].command && kMoney.contains(*all[i].command))
                out << TransactionCommandTypes::urlPath(*all[i].command).section(u'/', -1);
        return out;
    }

    // The answer's card fields that no reply of the reading that paid gave:
    // an earlier card's.
    QStringList foreignCardFields() const {
        QJsonObject paying;
        const auto& all = gateway.requests();
        for (std::size_t i = requestsAtRestart_; i < all.size(); ++i) {
            const QJsonObject reply = QJsonDocument::fromJson(all[i].replyBody).object();
            for (const auto& [name, key] : kCardFields)
                if (const QString v = reply.value(name).toString(); !v.isEmpty())
                    paying.insert(name, v);
        }
        QStringList out;
        for (const auto& [name, key] : kCardFields)
            if (const QString named = answer().text(key());
                !named.isEmpty() && named != paying.value(name).toString())
                out << QStringLiteral("%1=%2").arg(QLatin1String(name), named);
        return out;
    }

    // With the ending's reset held at the reader and the card scene on
    // top, the person taps Start if it is there.
    void reachForStartDuringTheReset() {
        if (!situation().startDuringEnding || reachedForStart_ || !rig().player() ||
            rig().player()->unansweredExits() == 0 || !settledOn("PsCardRead"))
            return;
        reachedForStart_ = true;
        if (QAbstractButton* start = libraryButton("buttonStartReading")) {
            startOffered_ = true;
            tap(start);
        }
    }

    bool pulled_ = false;
    bool reachedForStart_ = false;
    bool startOffered_ = false;
    bool back_ = false;
    // The request at the money has reached the gateway, or the reader has
    // reached the state the row pulls the jack at.
    bool answeredFirst_ = false;
    bool restarted_ = false;
    bool saidAgain_ = false;
    bool rowAnswered_ = false;
    ListsShown lists_;
    int listsAtPull_ = 0;
    std::size_t requestsAtRestart_ = 0;
};

TEST_P(IposReturn, AnswersAsTheMoneyDecides) {
    const Row& row = GetParam();
    const Situation& s = row.situation;
    const Outcome& o = row.outcome;
    const int startsBefore = startsOnReader();
    pay();
    ASSERT_TRUE(endsWithOneAnswer());
    rowAnswered_ = true;
    const std::string json = answer().toJson().toStdString();
    EXPECT_TRUE(invariantsHold(o.starts));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_TRUE(pulled_) << "the payment ended before the row's moment";
    EXPECT_EQ(status(), QString::fromLatin1(o.status)) << json;
    EXPECT_EQ(errorCode(), o.errorCode ? QString::fromLatin1(o.errorCode) : QString()) << json;
    if (o.resultCode && std::string_view(o.resultCode) == "-") {
        EXPECT_FALSE(answer().contains(R::resultCode())) << json;
    } else if (o.resultCode) {
        EXPECT_EQ(answer().text(R::resultCode()), QString::fromLatin1(o.resultCode)) << json;
    }
    EXPECT_EQ(moneyTrail(), o.money) << json;
    EXPECT_EQ(answerNames(), QString::fromLatin1(o.names)) << json;
    EXPECT_EQ(answerReference(), QString::fromLatin1(o.reference)) << json;
    EXPECT_EQ(startsOnReader() - startsBefore, o.starts) << "trades started";
    EXPECT_EQ(restarted_, o.starts > 1);
    if (s.nextWordAgain && restarted_) {
        EXPECT_TRUE(saidAgain_) << "the next card's request never went out";
    }
    if (restarted_ && status() == QLatin1String("success")) {
        EXPECT_EQ(foreignCardFields(), QStringList()) << json;
    }
    // No prompt of a reading the pull ended: none of the cards after it asks
    // for an application.
    EXPECT_EQ(lists_.count() - listsAtPull_, 0) << "an application list showed after the pull";
    if (s.startDuringEnding) {
        EXPECT_TRUE(reachedForStart_) << "the ending's reset was never held";
        EXPECT_FALSE(startOffered_) << "Start offered while the reader was reset for the ending";
    }
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    // The next chip payment sends its own two requests.
    const std::size_t before = gateway.requests().size();
    EXPECT_TRUE(nextCardPaymentRuns("chip-online"));
    EXPECT_EQ(commandsFrom(before), QStringList({"EmvAuthorize", "EmvAdvice"}));
}

INSTANTIATE_TEST_SUITE_P(Table, IposReturn, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
