// The host takes its window back while a reader update shows its dialogs:
// it hands back the widget it handed over, hands over another one, or
// destroys its widget, at each step of the update. The update answers once,
// succeeds only when installed, and leaves the host's screen as it was.
#include "FlowRest.h"
#include "HostTakeBack.h"

#include "model/PcLanguageManager.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "update/UpdateFixture.h"

namespace zorv::test {
namespace {

using K = ZorvRequestParam;
using R = ZorvResponseParam;

// How long the update's flow rests before its clock moves on a second, and
// how long it may run without resting or ending before it counts as hung.
constexpr qint64 kRestMs = 100;
constexpr int kHangMs = 60000;

enum class UpdateStep { WaitingForReader, Starting, Transfer, Installing, Success, Refused, Busy };

struct UpdateRow {
    UpdateStep step;
    Way way;
    // With nobody left at the screens: the answer's status and code.
    const char* status;
    const char* errorCode;
    std::string name;
};

void PrintTo(const UpdateRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<UpdateRow> updateRows() {
    const struct {
        UpdateStep step;
        const char* name;
        const char* status; // null: open
        const char* errorCode;
    } steps[] = {
        // Waiting for the reader, the update is called off as a person
        // leaving would. Under way, it goes on until its progress dialog can
        // be answered with its Cancel, which a fast reader outruns.
        {UpdateStep::WaitingForReader, "WaitingForReader", "cancel", nullptr},
        {UpdateStep::Starting, "Starting", nullptr, nullptr},
        {UpdateStep::Transfer, "Transfer", nullptr, nullptr},
        {UpdateStep::Installing, "Installing", nullptr, nullptr},
        // An outcome on screen stands.
        {UpdateStep::Success, "SuccessAlert", "success", nullptr},
        {UpdateStep::Refused, "RefusalAlert", "failure", "3802"},
        {UpdateStep::Busy, "BusyAlert", "failure", "5003"},
    };
    std::vector<UpdateRow> out;
    for (const auto& s : steps)
        for (Way way : kWays)
            out.push_back(
                {s.step, way, s.status, s.errorCode, std::string(s.name) + "_" + nameOf(way)});
    return out;
}

class UpdateTakeBack : public UpdateFlow, public ::testing::WithParamInterface<UpdateRow> {
protected:
    void SetUp() override {
        flowStartsItself = false;
        UpdateFlow::SetUp();
        Animator::setInstant(true);
        offerThreeFiles();
        windows = std::make_unique<HostWindows>();
    }
    void TearDown() override {
        QObject::disconnect(&reader.sim, nullptr, &context, nullptr);
        windows.reset();
        drainEvents();
        Animator::setInstant(false);
        UpdateFlow::TearDown();
    }

    static std::shared_ptr<AlertController> alert() {
        return PcAlertControllerManager::instance().alertView();
    }
    static bool alertSays(const char* key) {
        const auto a = alert();
        return a && a->message() == localizedString(QString::fromLatin1(key));
    }
    void takeBack(Way way) {
        if (!windows->tookBack())
            windows->takeBack(way);
    }
    // Runs until `done`, moving the update's clock on a second at a time
    // whenever the flow has come to rest (no alert text, reader message or
    // answer new, the process idle); a flow that never rests is a hang.
    bool runOnClockUntil(const std::function<bool()>& done) {
        FlowRest rest;
        for (int i = 0; i < 600; ++i) {
            const bool ended = runUntil(
                [&] {
                    if (done())
                        return true;
                    const auto a = alert();
                    rest.note(
                        qint64(reader.sim.received().size()) + qint64(answers.size()) +
                        (a ? qint64(qHash(a->message().value_or(QString())) & 0xffffff) << 24 : 0));
                    return rest.restedFor(kRestMs);
                },
                kHangMs);
            if (done())
                return true;
            if (!ended)
                return false;
            clock.advanceMs(1000);
            rest.restart();
        }
        return done();
    }
    void call() {
        ZorvRequestDictionary header;
        header.insert(K::userId(), "merchant01");
        header.insert(K::userPassword(), "Secret1");
        header.insert(K::readerType(), "ctMP200");
        header.insert(K::locale(), "en");
        handler.requestReaderAppUpdateBT(
            header, {{K::progressDialog(), "1"}},
            [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }
    void takeBackOnMessage(const char* kind, Way way) {
        QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                         [this, kind, way](const sim::Mp200SimMessage& m) {
                             if (m.kind == QLatin1String(kind))
                                 takeBack(way);
                         });
    }
    void plugIn() {
        reader.plugIn();
        ASSERT_TRUE(runUntil([] {
            return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
        }));
    }

    std::unique_ptr<HostWindows> windows;
    std::vector<ZorvResponseDictionary> answers;
    ZorvHandler handler;
    QObject context;
};

TEST_P(UpdateTakeBack, AnswersOnceAndLeavesTheHostsScreenAsItWas) {
    const UpdateRow& row = GetParam();
    bool personGoesOn = false;
    switch (row.step) {
    case UpdateStep::WaitingForReader:
        call();
        ASSERT_TRUE(runOnClockUntil([] { return alertSays("Text_008_6"); }));
        takeBack(row.way);
        break;
    case UpdateStep::Starting:
        takeBackOnMessage("AppBTUpdateStart", row.way);
        plugIn();
        call();
        break;
    case UpdateStep::Transfer:
        server.fault = [this, way = row.way](const sim::TmsRequest& r) {
            if (r.command == u"2")
                takeBack(way);
            return std::optional<sim::TmsReply>();
        };
        plugIn();
        call();
        break;
    case UpdateStep::Installing:
        takeBackOnMessage("AppBTUpdateLaunchUpdater", row.way);
        plugIn();
        call();
        break;
    case UpdateStep::Success:
        plugIn();
        call();
        ASSERT_TRUE(runOnClockUntil([] { return alertSays("Dialog_030_1"); }));
        takeBack(row.way);
        break;
    case UpdateStep::Refused:
        server.enqueue(sim::TmsReply::xml("<response><code>E7</code></response>"));
        plugIn();
        call();
        ASSERT_TRUE(runOnClockUntil([] { return alertSays("Dialog_032_5"); }));
        takeBack(row.way);
        break;
    case UpdateStep::Busy:
        QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                         [](const sim::Mp200SimMessage& m) {
                             if (m.kind == u"SendFile")
                                 for (const auto& a :
                                      AccessoryManager::shared().connectedAccessories())
                                     AccessoryManager::shared().detach(a);
                         });
        plugIn();
        call();
        ASSERT_TRUE(runOnClockUntil([] { return alertSays("CardReaderIsBusy"); }));
        takeBack(row.way);
        break;
    }
    if (row.way == Way::OtherHandedOver) {
        // The person at the other window taps whatever the update asks, once
        // the window is theirs: a tap before the take-back (the progress
        // dialog's Cancel while a slow transfer runs) would end the update
        // before the step the row is about.
        personGoesOn = true;
        ASSERT_TRUE(runOnClockUntil([this] {
            if (!answers.empty())
                return true;
            const auto a = alert();
            if (windows->tookBack() && a && !a->buttons().isEmpty() &&
                reachable(a->buttons().front()))
                tap(a->buttons().front());
            return false;
        })) << "no answer";
    } else {
        ASSERT_TRUE(runOnClockUntil([this] { return !answers.empty(); })) << "no answer";
    }
    EXPECT_TRUE(windows->tookBack());
    drainEvents();
    clock.advanceMs(60'000);
    runUntil([] { return false; }, 100);
    ASSERT_EQ(answers.size(), 1u);
    const QString status = answers.front().text(R::status());
    if (status == u"success") {
        EXPECT_FALSE(sent("AppBTUpdateLaunchUpdater").isEmpty()) << "success without the update";
    }
    if (!personGoesOn && row.status) {
        EXPECT_EQ(status, row.status) << answers.front().toJson().toStdString();
        if (row.errorCode) {
            EXPECT_EQ(answers.front().text(R::errorCode()), row.errorCode);
        }
    }
    EXPECT_TRUE(runUntil([this] {
        return windows->asTheHostHadThem() && !alert() &&
               !Application::shared().isIgnoringInteractionEvents();
    })) << "the update's screens stayed, or the host's screen changed";
}

const auto updateRowName = [](const ::testing::TestParamInfo<UpdateRow>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(Table, UpdateTakeBack, ::testing::ValuesIn(updateRows()), updateRowName);

} // namespace
} // namespace zorv::test
