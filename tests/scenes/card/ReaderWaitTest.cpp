// The waits while the cardholder acts on the reader: PIN entry and the chip
// application's choice.
#include "CardReadFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Device.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsSelectICApp.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"

#include <QList>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

// Tests drive the reader's side with `reader.sendMessage` and then poll with `runUntil`, because
// messages and scene transitions complete only while events are processed.
class ReaderWaitTest : public CardReadTest {
protected:
    // Card reading with the reader attached and the start message out.
    void startReading() {
        // The reader is attached before the scene is shown, and the wait ends at exactly one start
        // message. A failed ASSERT leaves only this helper, not the calling test, which then
        // continues.
        plugInReader();
        ASSERT_TRUE(showCardRead());
        ASSERT_TRUE(runUntil([this] { return readerReceived("TransactionInit") == 1; }));
    }
    // The outcome of `runUntil` is dropped on purpose: the scene is looked up again after the
    // pending events have run. A timeout, or another scene taking over meanwhile, therefore shows
    // as a null result, which callers must test before use.
    template <typename T> T* waitFor() {
        runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); });
        drainEvents();
        return activeAs<T>();
    }
    // Tests compare this only with a value taken earlier in the same test, so the number of scenes
    // already below does not matter.
    int depth() const { return int(changer()->stackTransitions().size()); }
    // The stop ends the payment at the reader and as a failure "9001".
    void expectStoppedAtTheReader() {
        // The failure scene must have settled before the session is read. The reader has to have
        // received exactly one cancel so far, so this fits one stop per test.
        ASSERT_TRUE(
            runUntil([this] { return activeAs<PsPaymentFailure>() && !changer()->isAnimating(); }));
        EXPECT_TRUE(runUntil([this] { return readerReceived("TransactionCancel") == 1; }));
        const auto& session = PmTransactionEntity::instance();
        EXPECT_EQ(session.transactionErrorCode, "9001");
        EXPECT_EQ(session.errorMessage, localizedString("TransactionCanceled"));
    }
};

TEST_F(ReaderWaitTest, PinWaitShowsOnceAndStopsThePaymentAtTheReader) {
    startReading();
    reader.sendMessage({{"ConnectionKind", "InputPIN"}, {"TopDigitNumber", "411111"}});
    PsInputPIN* pin = waitFor<PsInputPIN>();
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->titlebarTitle->text(), localizedString("Title_InputPIN"));
    EXPECT_EQ(pin->inputPINLabel->text(), localizedString("InputPIN"));
    EXPECT_EQ(pin->buttonCancel->text(), localizedString("APP_TR_stop"));
    EXPECT_EQ(pin->totalPriceLabel->text(), QString::fromUtf8("¥12,345"));
    grabToPng(window.get(), "reader-wait-pin");
    // Taken once the PIN scene has settled, so the baseline already includes it. The repeated
    // request must leave both this number and the scene pointer unchanged.
    const int stacked = depth();

    reader.sendMessage({{"ConnectionKind", "InputPIN"}, {"TopDigitNumber", "411111"}});
    // There is no condition to wait for when nothing should happen. Draining the events and
    // waiting for idle gives a wrongly pushed second scene time to appear before the check.
    drainEvents();
    waitIdle();
    EXPECT_EQ(depth(), stacked) << "a second PIN request stacks nothing";
    EXPECT_EQ(active(), pin);

    tap(pin->buttonCancel);
    expectStoppedAtTheReader();
}

TEST_F(ReaderWaitTest, ApplicationChoiceShowsOnceAndClosesAtItsEnd) {
    startReading();
    // Measured with only the card scene showing: the choice must bring it to `below + 1`, and its
    // end message back to `below`.
    const int below = depth();
    reader.sendMessage({{"ConnectionKind", "SelectICAppStart"}});
    PsSelectICApp* first = waitFor<PsSelectICApp>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titlebarTitle->text(), localizedString("Title_SelectICAppGuide"));
    EXPECT_EQ(first->announceSelectICAppLabel->text(), localizedString("PleaseSelectICApp"));
    grabToPng(window.get(), "reader-wait-ic-application");
    EXPECT_EQ(depth(), below + 1);
    // A repeated prompt keeps the one wait on screen.
    reader.sendMessage({{"ConnectionKind", "SelectICAppStart"}});
    drainEvents();
    waitIdle();
    EXPECT_EQ(depth(), below + 1);
    EXPECT_EQ(active(), first);

    reader.sendMessage({{"ConnectionKind", "SelectICAppEnd"}});
    ASSERT_TRUE(runUntil([&] { return activeAs<PsCardRead>() && !changer()->isAnimating(); }));
    EXPECT_EQ(depth(), below);
    EXPECT_EQ(readerReceived("TransactionInit"), 1) << "uncovering starts nothing again";

    // Stopped during a second choice.
    reader.sendMessage({{"ConnectionKind", "SelectICAppStart"}});
    // The first wait was closed by the end message, so the new prompt needs a fresh lookup and a
    // stop on the new scene's own button.
    PsSelectICApp* second = waitFor<PsSelectICApp>();
    ASSERT_TRUE(second);
    tap(second->cancelButton);
    expectStoppedAtTheReader();
}

// `startReading` is not called here, so no payment is running at the reader. The stop must still
// reach the failure scene with "9001", but without sending a cancel.
TEST_F(ReaderWaitTest, WithoutATransactionTheWaitShowsTheAmountAndStillStops) {
    PmTransactionEntity::instance().amount = 1234567;
    // The table holds factories rather than scenes, so each scene is built only when its turn
    // comes, after the previous pass has ended.
    const struct {
        const char* name;
        std::function<std::shared_ptr<BsSceneBase>()> make;
    } scenes[] = {
        {"PIN",
         [] {
             return std::make_shared<PsInputPIN>();
         }},
        {"IC",
         [] {
             return std::make_shared<PsSelectICApp>();
         }},
    };
    for (const auto& c : scenes) {
        auto scene = c.make();
        changer()->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::SlideRightToLeft);
        ASSERT_TRUE(runUntil([&] { return active() == scene.get() && !changer()->isAnimating(); }));
        // Both waits share this base class, which gives access to the amount label without knowing
        // the concrete type.
        auto* wait = qobject_cast<ReaderWaitScene*>(scene.get());
        EXPECT_EQ(wait->totalPriceLabel->text(), QString::fromUtf8("¥1,234,567")) << c.name;
        // The slot is called by name because `scene` is typed as the general base. The return
        // value is not checked; a call that did not arrive would show as a timeout in the wait
        // below.
        QMetaObject::invokeMethod(scene.get(), "onCancel", Q_ARG(QObject*, nullptr));
        ASSERT_TRUE(runUntil([this] {
            return activeAs<PsPaymentFailure>() && !changer()->isAnimating();
        })) << c.name;
        EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "9001") << c.name;
        // Cleared so that the second pass cannot meet its check with the code left by the first.
        PmTransactionEntity::instance().transactionErrorCode.reset();
    }
    EXPECT_EQ(readerReceived("TransactionCancel"), 0);
}

TEST_F(ReaderWaitTest, PinStopIsIgnoredUnderAnotherScene) {
    auto pin = std::make_shared<PsInputPIN>();
    changer()->pushSceneWithStyle(pin, BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // A bare scene covers the PIN wait, which stays on the stack but is no longer the active one.
    changer()->pushSceneWithStyle(std::make_shared<BsSceneBase>(QString()),
                                  BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // Called directly, as the scene is covered. On top, the same call would set "9001"; here the
    // code must stay unset.
    pin->onCancel();
    drainEvents();
    EXPECT_FALSE(PmTransactionEntity::instance().transactionErrorCode.has_value());
}

// For example, taking 2 from {1, 2, 3, 2} drops the one at index 1 and keeps the last, giving {1,
// 3, 2}. An absent element or an empty list changes nothing.
TEST(RemoveElement, RemovesOnlyTheFirstMatch) {
    const struct {
        std::vector<int> list;
        int element;
        std::vector<int> after;
    } cases[] = {
        {{1, 2, 3, 2}, 2, {1, 3, 2}},
        {{1, 2, 3}, 4, {1, 2, 3}},
        {{}, 1, {}},
        {{5}, 5, {}},
    };
    for (const auto& c : cases) {
        // `removeElement` changes its argument in place and the table is const, so each case works
        // on a copy.
        std::vector<int> list = c.list;
        removeElement(list, c.element);
        EXPECT_EQ(list, c.after);
    }
    QStringList texts{"a", "b", "a"};
    removeElement(texts, QStringLiteral("a"));
    EXPECT_EQ(texts, (QStringList{"b", "a"}));
}

} // namespace

namespace {

// Every screen of the card dialogue on a phone and on a tablet, each in its
// picture's own size and with its texts in place.
class CardScreens : public ReaderWaitTest,
                    public ::testing::WithParamInterface<UserInterfaceIdiom> {
public:
    // The constructor runs before `SetUp`, so the device kind is already chosen when the fixture
    // prepares the test.
    CardScreens() { idiom = GetParam(); }
    // Part of each picture's file name, so the phone and tablet runs do not overwrite each other's
    // pictures.
    std::string device() const { return idiom == UserInterfaceIdiom::Pad ? "pad" : "phone"; }
};

TEST_P(CardScreens, EveryWayOfReadingAndEveryWait) {
    startReading();
    PsCardRead* scene = activeAs<PsCardRead>();
    ASSERT_TRUE(scene);
    // Used only in the failure text, to name the picture that was looked for.
    const QString suffix = idiom == UserInterfaceIdiom::Pad ? "_ipad" : "";
    // This is the transaction of the running payment, so setting its fields below acts on the card
    // scene already on screen.
    const auto t = PmTransactionEntity::instance().mp200TransactionObject;
    for (int mode : {0, 1, 3, 4}) {
        t->cardReadMode = mode;
        EXPECT_FALSE(scene->cardReadImage->pixmap().isNull())
            << scene->cardReadImageName().toStdString() + suffix.toStdString();
        grabToPng(window.get(),
                  QString("cardread-mode-%1-%2").arg(mode).arg(QString::fromStdString(device())));
    }
    t->qlrsErrorCode = QStringLiteral("107");
    EXPECT_FALSE(scene->errorMessageLabel->text().isEmpty());
    grabToPng(window.get(), QString("cardread-hint-") + QString::fromStdString(device()));

    reader.sendMessage({{"ConnectionKind", "InputPIN"}, {"TopDigitNumber", "411111"}});
    ASSERT_TRUE(waitFor<PsInputPIN>());
    grabToPng(window.get(), QString("wait-pin-") + QString::fromStdString(device()));
    // The choice arrives while the PIN wait is still showing, with no message in between to end
    // it, and must become the active scene all the same.
    reader.sendMessage({{"ConnectionKind", "SelectICAppStart"}});
    PsSelectICApp* ic = waitFor<PsSelectICApp>();
    ASSERT_TRUE(ic);
    EXPECT_FALSE(ic->totalPriceLabel->text().isEmpty());
    grabToPng(window.get(), QString("wait-ic-application-") + QString::fromStdString(device()));
}

INSTANTIATE_TEST_SUITE_P(Devices, CardScreens,
                         ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad),
                         [](const auto& info) {
                             // Test names may hold only letters and digits here and must differ,
                             // as in "Devices/CardScreens.EveryWayOfReadingAndEveryWait/Pad".
                             // Without this function the cases would be numbered.
                             return std::string(info.param == UserInterfaceIdiom::Pad ? "Pad"
                                                                                      : "Phone");
                         });

} // namespace
