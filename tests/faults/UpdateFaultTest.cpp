// The reader update through requestReaderAppUpdateBT, with and without its
// dialogs, the reader on an in-memory link and the terminal-management
// server on 127.0.0.1, with one fault at one step: a server request, a
// reader message or a dialog's button. Time moves on the update's own clock,
// and only while nothing else moves.
#include "gateway/APIManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "update/UpdateFixture.h"
#include "zorv/ZorvHandler.h"

#include <QElapsedTimer>

namespace zorv::test {
namespace {

using K = ZorvRequestParam;
using R = ZorvResponseParam;

// The longest the update may take on its clock whatever the fault: the
// server's and the reader's limits several times over.
constexpr qint64 kBoundMs = 15 * 60'000;
// Real time nothing may move before the clock is moved on, and by how much.
constexpr int kQuietMs = 100;
constexpr qint64 kStepMs = 5'000;
// How long on the clock a person looks at a dialog before pressing its button.
constexpr qint64 kReadingMs = 90'000;

enum class Step {
    None,
    ServerList,
    ServerFile,
    ServerReport,
    ReaderStart,
    ReaderFile,
    ReaderLaunch
};
enum class Fault {
    None,
    Http500,
    Closed,
    Unanswered,
    Malformed,
    LostBefore,
    LostAfter,
    Cancel,
    Error,
    Garbage,
    ButtonOnWaitingAlert
};

struct Row {
    bool dialogs = false;
    Step step = Step::None;
    Fault fault = Fault::None;
    std::string name;
    // The answer fixed by the flow; null: the run decides it.
    const char* status = nullptr;
    const char* errorCode = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

struct StepInfo {
    Step step;
    const char* name;
    const char* serverCommand; // a server request; null: a reader message
    const char* readerKind;
};

constexpr StepInfo kSteps[] = {
    {Step::ServerList, "ServerList", "100", nullptr},
    {Step::ServerFile, "ServerFile", "2", nullptr},
    {Step::ServerReport, "ServerReport", "3", nullptr},
    {Step::ReaderStart, "ReaderStart", nullptr, "AppBTUpdateStart"},
    {Step::ReaderFile, "ReaderFile", nullptr, "SendFile"},
    {Step::ReaderLaunch, "ReaderLaunch", nullptr, "AppBTUpdateLaunchUpdater"},
};

const StepInfo& infoOf(Step step) {
    for (const StepInfo& s : kSteps)
        if (s.step == step)
            return s;
    return kSteps[0];
}

const char* nameOf(Fault f) {
    static const char* const names[] = {
        "None",      "Http500", "Closed", "Unanswered", "Malformed",           "LostBefore",
        "LostAfter", "Cancel",  "Error",  "Garbage",    "ButtonOnWaitingAlert"};
    return names[int(f)];
}

// The answer each fault ends in.
void expectAnswer(Row& r) {
    const auto answer = [&r](const char* status, const char* errorCode) {
        r.status = status;
        r.errorCode = errorCode;
    };
    switch (r.fault) {
    case Fault::None:
        answer("success", "");
        break;
    // A reply without a code is a refusal.
    case Fault::Http500:
        answer("failure", "3802");
        break;
    // The HTTP client may send the request again on a new connection.
    case Fault::Closed:
        break;
    case Fault::Unanswered:
        answer("failure", "1006");
        break;
    // A file list cut short, or a file without readable contents, is a bad
    // server answer; the confirmation of an installed file needs only its
    // code, read before the cut.
    case Fault::Malformed:
        if (r.step == Step::ServerReport)
            answer("success", "");
        else
            answer("failure", "3802");
        break;
    // The reader's loss ends the update with its own code.
    case Fault::LostBefore:
        answer("failure", "5003");
        break;
    // The updater's end and the reader's loss race.
    case Fault::LostAfter:
        if (r.step != Step::ReaderLaunch)
            answer("failure", "5003");
        break;
    case Fault::Cancel:
        answer("cancel", "");
        break;
    // The trigger code's text names no application error; a file the reader
    // keeps refusing is sent again up to its limit, then ends the same way.
    case Fault::Error:
        answer("failure", "3802");
        break;
    // A frame that is no message is dropped and the update goes on.
    case Fault::Garbage:
        answer("success", "");
        break;
    // Without dialogs there is no waiting alert: the wait runs out.
    case Fault::ButtonOnWaitingAlert:
        if (r.dialogs)
            answer("cancel", "");
        else
            answer("failure", "3801");
        break;
    }
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (bool dialogs : {false, true}) {
        const std::string mode = dialogs ? "WithDialogs_" : "Silent_";
        out.push_back({dialogs, Step::None, Fault::None, mode + "NoFault"});
        for (const StepInfo& s : kSteps) {
            const std::vector<Fault> faults =
                s.serverCommand ? std::vector{Fault::Http500, Fault::Closed, Fault::Unanswered,
                                              Fault::Malformed}
                                : std::vector{Fault::LostBefore, Fault::LostAfter, Fault::Cancel,
                                              Fault::Error, Fault::Garbage};
            for (Fault f : faults)
                out.push_back({dialogs, s.step, f, mode + s.name + "_" + nameOf(f)});
        }
        out.push_back({dialogs, Step::None, Fault::ButtonOnWaitingAlert,
                       mode + "ReaderAbsent_ButtonOnWaitingAlert"});
    }
    for (Row& r : out)
        expectAnswer(r);
    return out;
}

// The update called through the facade on a window of its own, with a
// person pressing the button of each settled alert.
class UpdateCallRig : public UpdateFlow {
protected:
    std::unique_ptr<Window> window;
    std::vector<ZorvResponseDictionary> answers;
    ZorvHandler handler;
    QObject context;

    void SetUp() override {
        flowStartsItself = false;
        UpdateFlow::SetUp();
        Animator::setInstant(true);
        window = std::make_unique<Window>();
        Application::shared().setWindow(window.get());
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
        offerThreeFiles();
        APIManager::sharedSession().timing.clock = &clock;
    }
    void TearDown() override {
        PpAlertViewController::dismissAlert();
        drainEvents();
        window->setRootViewController(nullptr);
        Application::shared().setWindow(nullptr);
        window.reset();
        APIManager::sharedSession().timing = APIManager::Timing{};
        UpdateFlow::TearDown();
    }

    static AlertController* alert() {
        return PcAlertControllerManager::instance().alertView().get();
    }
    static void unplug() {
        for (const auto& a : AccessoryManager::shared().connectedAccessories())
            AccessoryManager::shared().detach(a);
    }

    void inject(const Row& row) {
        const StepInfo& s = infoOf(row.step);
        if (row.step == Step::None)
            return;
        if (s.serverCommand) {
            auto done = std::make_shared<bool>(false);
            const QString command = QString::fromLatin1(s.serverCommand);
            const Fault f = row.fault;
            server.fault = [=](const sim::TmsRequest& r) -> std::optional<sim::TmsReply> {
                if (*done || r.command != command)
                    return std::nullopt;
                *done = true;
                switch (f) {
                case Fault::Http500:
                    return sim::TmsReply{sim::TmsReply::Ending::Answer, 500, "text/html",
                                         "<html><body>Internal Server Error</body></html>"};
                case Fault::Closed:
                    return sim::TmsReply{sim::TmsReply::Ending::Close, 200, "", {}};
                case Fault::Unanswered:
                    return sim::TmsReply{sim::TmsReply::Ending::Hold, 200, "", {}};
                default:
                    return sim::TmsReply::xml("<response><code>0</code><app_num>");
                }
            };
            return;
        }
        const QString kind = QString::fromLatin1(s.readerKind);
        auto& script = reader.sim.config().script.replies;
        switch (row.fault) {
        case Fault::Error:
            if (kind == u"SendFile") {
                reader.sim.config().update.errorFileName = "APPLI.CAP";
                reader.sim.config().update.errorSection = 1;
                reader.sim.config().update.errorTimes = 99;
            } else {
                script[kind] = {QJsonObject{{"ConnectionKind", "Error"},
                                            {"ErrorCode", "AppUpdateError"},
                                            {"ErrorTriggerCode", "77"}}};
            }
            break;
        case Fault::Cancel:
            script[kind] = {QJsonObject{{"ConnectionKind", "TransactionCancel"},
                                        {"CancelCode", "MP200HardKey"}}};
            break;
        default:
            break;
        }
        auto done = std::make_shared<bool>(false);
        const Fault f = row.fault;
        QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                         [this, kind, f, done](const sim::Mp200SimMessage& m) {
                             if (*done || m.kind != kind)
                                 return;
                             *done = true;
                             if (f == Fault::LostBefore)
                                 unplug();
                             else if (f == Fault::Cancel && kind == u"SendFile")
                                 // The reader answers files on its own; its
                                 // cancel goes ahead of the acknowledgement.
                                 reader.sim.sendMessage({{"ConnectionKind", "TransactionCancel"},
                                                         {"CancelCode", "MP200HardKey"}});
                             else if (f == Fault::Garbage)
                                 reader.sim.sendRaw(QByteArray("\x10\x02??;noise\x10\x03", 12));
                             else if (f == Fault::LostAfter)
                                 QTimer::singleShot(1, &context, [] { unplug(); });
                         });
    }

    // Runs until the answer comes, moving the update's clock on whenever
    // nothing else moves, and a person pressing the button of each settled
    // alert when the dialogs are on.
    ::testing::AssertionResult oneAnswerWithinTheBound() {
        QElapsedTimer still;
        still.start();
        qint64 activity = -1;
        qint64 moved = 0;
        qint64 alertShownAt = -1;
        const bool answered = runUntil(
            [&] {
                if (!answers.empty() || moved > kBoundMs)
                    return true;
                const qint64 now =
                    qint64(reader.sim.received().size()) + qint64(server.requests().size());
                if (now != activity) {
                    activity = now;
                    still.start();
                }
                if (still.elapsed() < kQuietMs)
                    return false;
                AlertController* a = alert();
                const bool shown =
                    a && a->isViewLoaded() && a->view()->isVisible() && !a->buttons().isEmpty();
                if (!shown)
                    alertShownAt = -1;
                else if (alertShownAt < 0)
                    alertShownAt = moved;
                // A person taps once the alert is read and the button takes
                // a finger (the library may still hold input as it comes up).
                if (shown && moved - alertShownAt >= kReadingMs &&
                    reachable(a->buttons().front())) {
                    alertShownAt = -1;
                    tap(a->buttons().front());
                } else {
                    clock.advanceMs(kStepMs);
                    moved += kStepMs;
                }
                still.start();
                return false;
            },
            60'000);
        if (!answered || answers.empty())
            return ::testing::AssertionFailure()
                   << "no answer after " << moved / 1000 << " s on the update's clock";
        drainEvents();
        clock.advanceMs(kBoundMs);
        runUntil([] { return false; }, 50);
        if (answers.size() != 1)
            return ::testing::AssertionFailure() << answers.size() << " answers";
        RecordProperty("answerStatus", answers.front().text(R::status()).toStdString());
        RecordProperty("errorCode", answers.front().text(R::errorCode()).toStdString());
        return ::testing::AssertionSuccess();
    }

    void call(bool dialogs) {
        ZorvRequestDictionary header;
        header.insert(K::userId(), "merchant01");
        header.insert(K::userPassword(), "Secret1");
        header.insert(K::readerType(), "ctMP200");
        header.insert(K::locale(), "en");
        handler.requestReaderAppUpdateBT(
            header, {{K::progressDialog(), dialogs ? "1" : "0"}},
            [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }
    bool updateTaken() const {
        // An application file goes to the reader under its kind's extension.
        for (const auto& f : server.files)
            if (reader.sim.files().value(f.type == u"0" ? f.name + ".CAP" : f.name) != f.contents)
                return false;
        return !sent("AppBTUpdateLaunchUpdater").isEmpty();
    }
    ::testing::AssertionResult nothingLeftUp() const {
        ViewController* root = window->rootViewController();
        if (runUntil([&] {
                return !alert() && root->childViewControllers().empty() &&
                       !root->presentedViewController() &&
                       !Application::shared().isIgnoringInteractionEvents();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "alert: " << (alert() ? alert()->message().value_or("").toStdString() : "none")
               << "; children: " << root->childViewControllers().size()
               << "; presented: " << (root->presentedViewController() ? "yes" : "no")
               << "; input suspended: " << Application::shared().isIgnoringInteractionEvents();
    }
};

class UpdateFaults : public UpdateCallRig, public ::testing::WithParamInterface<Row> {};

TEST_P(UpdateFaults, AnswersOnceAndSucceedsOnlyWhenInstalled) {
    const Row& row = GetParam();
    inject(row);
    if (row.fault != Fault::ButtonOnWaitingAlert) {
        reader.plugIn();
        ASSERT_TRUE(runUntil([] {
            return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
        }));
    }
    call(row.dialogs);
    ASSERT_TRUE(oneAnswerWithinTheBound());
    const QString status = answers.front().text(R::status());
    if (status == u"success") {
        EXPECT_TRUE(updateTaken()) << "success, but the reader did not get the update";
    }
    if (row.status) {
        EXPECT_EQ(status.toStdString(), row.status);
    }
    if (row.errorCode) {
        EXPECT_EQ(answers.front().text(R::errorCode()).toStdString(), row.errorCode);
    }
    EXPECT_TRUE(nothingLeftUp());
}

const auto rowName = [](const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(Table, UpdateFaults, ::testing::ValuesIn(rows()), rowName);

// A payment asked for while the update holds the reader, at the update's
// start command or in the middle of its files, on the reader the update
// takes or on the other one: the payment is turned away at once as busy,
// nothing of it reaches the reader, and the update goes on to its one answer.
struct PaymentRow {
    bool dialogs;
    const char* step; // the reader message the payment is asked for at
    const char* readerType;
    std::string name;
};

void PrintTo(const PaymentRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<PaymentRow> paymentRows() {
    std::vector<PaymentRow> out;
    for (bool dialogs : {false, true})
        for (const char* step : {"AppBTUpdateStart", "SendFile"})
            for (const char* readerType : {"ctMP200", "iPOS"})
                out.push_back({dialogs, step, readerType,
                               std::string(dialogs ? "WithDialogs_" : "Silent_") + "At" + step +
                                   "_" + readerType});
    return out;
}

class PaymentDuringUpdate : public UpdateCallRig, public ::testing::WithParamInterface<PaymentRow> {
protected:
    void TearDown() override {
        QObject::disconnect(&reader.sim, nullptr, &context, nullptr);
        UpdateCallRig::TearDown();
    }
    // Asks for the payment as the reader receives the row's message.
    void payAtTheRowsStep() {
        QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                         [this](const sim::Mp200SimMessage& m) {
                             if (paid || m.kind != QLatin1String(GetParam().step))
                                 return;
                             paid = true;
                             ZorvRequestDictionary header;
                             header.insert(K::userId(), "merchant01");
                             header.insert(K::userPassword(), "Secret1");
                             header.insert(K::readerType(), GetParam().readerType);
                             header.insert(K::locale(), "en");
                             handler.startPayment(
                                 header, {{K::amount(), "1500"}},
                                 [this](const ZorvResponseDictionary& r) { payment.push_back(r); });
                             paymentAnsweredAtOnce = payment.size() == 1;
                         });
    }

    bool paid = false;
    bool paymentAnsweredAtOnce = false;
    std::vector<ZorvResponseDictionary> payment;
};

TEST_P(PaymentDuringUpdate, TurnedAwayAtOnceAndTheUpdateCompletes) {
    reader.plugIn();
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    payAtTheRowsStep();
    call(GetParam().dialogs);
    ASSERT_TRUE(oneAnswerWithinTheBound());
    ASSERT_TRUE(paid) << "the update ended before the payment was asked for";

    EXPECT_EQ(answers.front().text(R::status()), "success")
        << answers.front().toJson().toStdString();
    EXPECT_TRUE(updateTaken()) << "the update did not complete";
    EXPECT_TRUE(sent("TransactionInit").isEmpty()) << "the payment took the reader";

    ASSERT_EQ(payment.size(), 1u);
    EXPECT_TRUE(paymentAnsweredAtOnce);
    EXPECT_EQ(payment.front().text(R::status()), "failure")
        << payment.front().toJson().toStdString();
    EXPECT_EQ(payment.front().text(R::errorCode()), "3999");
    EXPECT_TRUE(nothingLeftUp());
}

INSTANTIATE_TEST_SUITE_P(Table, PaymentDuringUpdate, ::testing::ValuesIn(paymentRows()),
                         [](const auto& info) { return info.param.name; });

// Faults of the update found one at a time, each kept on its own.
class UpdateKnownFaults : public UpdateCallRig {};

// An online reader that reports no version: the update ends (3804).
TEST_F(UpdateKnownFaults, UpdateOnlineNoVersion) {
    reader.sim.config().answersDataRequest = false;
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return !sent("MP200DataRequest").isEmpty(); }));
    ASSERT_TRUE(PcCardReaderMP200Controller::isCardReaderOnline());
    call(false);
    ASSERT_TRUE(oneAnswerWithinTheBound());
    EXPECT_EQ(answers.front().text(R::errorCode()), "3804");
    EXPECT_TRUE(nothingLeftUp());
}

// The reader's own updater has no answer limit: the wait ends with its end
// message, however long it installs.
TEST_F(UpdateKnownFaults, UpdateLauncherNoLimit) {
    reader.sim.config().script.replies.remove("AppBTUpdateLaunchUpdater");
    reader.plugIn();
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    call(false);
    drainEvents();
    clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    ASSERT_TRUE(runUntil([&] { return !sent("AppBTUpdateLaunchUpdater").isEmpty(); }));
    const auto ended = [&] {
        return !answers.empty() || !sent("TransactionCancel").isEmpty();
    };
    for (int i = 0; i < 10 && !ended(); ++i) {
        clock.advanceMs(UpdateTiming::shared().readerAnswerLimitMs);
        runUntil(ended, 200);
    }
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(sent("TransactionCancel").isEmpty());
    reader.sim.sendMessage({{"ConnectionKind", "AppBTUpdateEnd"}});
    ASSERT_TRUE(oneAnswerWithinTheBound());
    EXPECT_EQ(answers.front().text(R::status()), "success");
}

// The busy alert's button calls the update off on a reader that came back.
TEST_F(UpdateKnownFaults, UpdateAlertCancelSendsTransactionCancel) {
    QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                     [](const sim::Mp200SimMessage& m) {
                         if (m.kind == u"SendFile")
                             unplug();
                     });
    reader.plugIn();
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    call(true);
    drainEvents();
    clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    ASSERT_TRUE(runUntil([] { return !PcCardReaderMP200Controller::isCardReaderOnline(); }));
    QObject::disconnect(&reader.sim, nullptr, &context, nullptr);
    reader.sim.clearReceived();
    reader.plugIn();
    ASSERT_TRUE(runUntil([] { return PcCardReaderMP200Controller::isCardReaderOnline(); }));
    ASSERT_TRUE(oneAnswerWithinTheBound());
    EXPECT_EQ(answers.front().text(R::errorCode()), "5003");
    EXPECT_EQ(sent("TransactionCancel").size(), 1);
}

} // namespace
} // namespace zorv::test
