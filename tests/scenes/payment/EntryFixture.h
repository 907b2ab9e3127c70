#pragma once

#include "model/PaymentMethod.h"
#include "platform/accessory/Accessory.h"
#include "platform/ui/Window.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/BsSceneBase.h"
#include "scenes/framework/MileInputGoodsInfo.h"
#include "sim/mp200/Mp200Simulator.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace zorv {
class MemoryLink;
}

namespace zorv::test {

// What an installed maker was asked for: a plain scene standing for card
// reading, the QR payment, the mileage entry or the member-number scene.
class StandInScene : public BsSceneBase {
    Q_OBJECT
public:
    explicit StandInScene(QString kind) : kind(std::move(kind)) {}
    QString kind;
    PaymentMethod method = PaymentMethod::unknown();
    qint64 amount = 0;
    std::optional<Airline> airline;
    QString goodsDescription;
};

// One payment method of a configuration: its code and its plans as JPO
// codes, each with its instalment counts.
struct MethodPlans {
    QString code;
    std::vector<std::pair<QString, QList<qint64>>> plans;
};

// A phone window whose root is a scene changer; the session, configuration,
// reader and language as a fresh payment has them; recording makers for the
// scenes of other subsystems. Animations end at once.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The merchant's configuration: one definition per method, in order.
    static void configure(const std::vector<MethodPlans>& methods);
    // A new window for a phone or a pad (a pad's screen is larger).
    void useDevice(bool pad);
    // Shows `first` as the first scene of a new changer in the window.
    void show(std::shared_ptr<BsSceneBase> first);
    bool waitIdle(int ms = 3000);
    ViewController* top() const;
    template <typename T> T* topAs() const { return dynamic_cast<T*>(top()); }
    StandInScene* topStandIn() const { return topAs<StandInScene>(); }
    int depth() const;
    static void tap(QWidget* w);
    // Taps `button` and waits for any scene change it starts to end.
    void tapAndSettle(QWidget* button);
    static void grab(QWidget* w, const QString& name);
    // The library bundle's information dictionary becomes a dictionary of
    // these entries (property-list XML inside <dict>) until the test ends.
    void useInfoEntries(const QString& entries);

    std::unique_ptr<Window> window;
    std::shared_ptr<BcSceneChangerController> changer;
    std::vector<QString> made; // maker calls, in order

private:
    QString oldOverlay_;
};

// A simulated MP200 plugged in while this lives, its link owned by the
// reader controller; `ready` waits until it has reported its facts.
class SimulatedMp200 {
public:
    explicit SimulatedMp200(
        const QString& version,
        sim::Mp200SimConfig::MessageForm form = sim::Mp200SimConfig::MessageForm::ByVersion);
    ~SimulatedMp200();
    bool ready();

private:
    QString name_;
    std::shared_ptr<MemoryLink> link_;
    sim::Mp200Simulator reader_;
    AccessoryPtr accessory_;
};

// True when `label` shows `image` (pixels compared in one format).
bool showsImage(const QLabel* label, const QImage& image);

// The MP200 link as a fresh process has it: no reader, offline, no owner.
void resetMp200Link();

} // namespace zorv::test
