// The amount entry of a mileage accrual and its choice of member-number scene.
#include "MileageFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/mileage-qr/PsMileAccrualEnter.h"
#include "scenes/mileage-qr/PsReadMenbersNumberManual.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace zorv;
using namespace zorv::test;
using Kind = MemberNumberScene::Kind;

namespace {

// Fixture for the amount entry. open() begins a payment, sets the airline before the scene is
// shown, and hands back a raw pointer: its own shared_ptr ends with the call, so the pointer is
// good only while the scene is held elsewhere.
class AccrualEnter : public MileageTest {
protected:
    PsMileAccrualEnter* open(const char* methodCode = "A01", Airline airline = Airline::ANA) {
        startPayment(methodCode);
        auto scene = std::make_shared<PsMileAccrualEnter>();
        scene->airline = airline;
        show(scene);
        return scene.get();
    }
};

} // namespace

TEST_F(AccrualEnter, AmountFieldKeepsItsFormat) {
    useInfoEntries("<key>PriceMaxLength</key><integer>7</integer>");
    PsMileAccrualEnter* scene = open();
    TextField* price = scene->inputTotalPrice;
    ASSERT_TRUE(price->hasFocus()) << "the keyboard opens on the amount";
    QStringList shown;
    // One key at a time, reading the text after each: the field rewrites itself on each key, so
    // the separator must turn up with the fourth digit and not before.
    for (const char* digit : {"1", "2", "3", "4"}) {
        QTest::keyClicks(price, digit);
        shown << price->text();
    }
    EXPECT_EQ(shown, QStringList({"¥1", "¥12", "¥123", "¥1,234"}));

    struct Case {
        const char* name;
        QString before;
        // Counted in characters of the formatted text, with the yen sign and commas: in "¥1,234"
        // position 2 is just after the 1.
        int cursor;    // -1: select all
        QString typed; // "\b": delete
        QString after;
    };
    // Deleting ignores the cursor and the selection: at position 2 of "¥1,234" the 4 goes, not the
    // 1, and with everything selected the result is still "¥123". "¥1,234,567" already holds the
    // seven digits that PriceMaxLength allows, so the 8 pasted at its end (position 10) is
    // refused.
    const Case cases[] = {
        {"zero on an empty field stays empty", "", 0, "0", ""},
        {"zero after digits", "¥12", 3, "0", "¥120"},
        {"delete in the middle takes the last digit", "¥1,234", 2, "\b", "¥123"},
        {"delete over a selection takes the last digit", "¥1,234", -1, "\b", "¥123"},
        {"a letter refuses the whole paste", "¥12", 3, "5a", "¥12"},
        {"a sign is dropped", "¥12", 3, "-5", "¥125"},
        {"an eighth digit is refused", "¥1,234,567", 10, "8", "¥1,234,567"},
    };
    for (const Case& c : cases) {
        // Each row starts from its own text, so no row depends on what the one before left.
        price->setText(c.before);
        if (c.cursor < 0)
            price->selectAll();
        else
            price->setCursorPosition(c.cursor);
        // The marker stands for a key press. Other input is pasted in one piece, which matters for
        // "5a": typed key by key, the 5 would arrive by itself.
        if (c.typed == "\b")
            QTest::keyClick(price, Qt::Key_Backspace);
        else
            paste(price, c.typed);
        EXPECT_EQ(price->text(), c.after) << c.name;
    }
}

TEST_F(AccrualEnter, OpensWithTheHostsAmountAndDescription) {
    auto& s = PmTransactionEntity::instance();
    // Set before open(), which starts the payment and shows the scene: the fields must be filled
    // from these values with nothing typed.
    s.sdkPaymentParameters.amount = 2000;
    s.goodsDescription = QStringLiteral("Window seat");
    PsMileAccrualEnter* scene = open("A02", Airline::United);
    EXPECT_EQ(scene->inputTotalPrice->text(), "¥2,000");
    EXPECT_EQ(scene->inputDescription->text(), "Window seat");
    EXPECT_EQ(scene->titlebarTitle->text(), localizedString("Title_051_1"));
    EXPECT_FALSE(scene->buttonBack->isVisible()) << "the root scene has no way back";
    grab(window.get(), "mileage-enter-phone");
}

TEST_F(AccrualEnter, PayHandsTheGoodsToTheMemberNumberScene) {
    PsMileAccrualEnter* scene = open("A02", Airline::United);
    scene->onDoPayment();
    EXPECT_EQ(depth(), 1) << "an empty amount goes nowhere";

    QTest::keyClicks(scene->inputTotalPrice, "3300");
    QTest::keyClicks(scene->inputDescription, "Bento");
    // Return in the description takes the payment on by itself; onDoPayment() is not called a
    // second time.
    QTest::keyClick(scene->inputDescription, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    auto* next = topAs<PsReadMenbersNumberManual>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->airline, Airline::United);
    EXPECT_EQ(next->amount, 3300);
    EXPECT_EQ(next->goodsDescription, "Bento");
    const auto& s = PmTransactionEntity::instance();
    EXPECT_EQ(s.amount, 3300);
    EXPECT_EQ(s.goodsDescription, "Bento");

    // Raised by hand, so that finding it false after the way back shows that returning to the
    // entry clears it.
    PmTransactionEntity::instance().goodsDescSaved = true;
    tapAndSettle(next->buttonBack);
    ASSERT_EQ(top(), scene);
    EXPECT_EQ(scene->inputTotalPrice->text(), "¥3,300") << "shown again from the session";
    EXPECT_FALSE(PmTransactionEntity::instance().goodsDescSaved);
}

TEST_F(AccrualEnter, ChoosesTheMemberNumberSceneByMethodAndReader) {
    standInFor(Kind::Card);
    standInFor(Kind::Qr);
    struct Case {
        const char* name;
        const char* method;
        CardReaderType reader;
        const char* version; // null: no MP200 plugged in
        Kind expected;
    };
    const Case cases[] = {
        {"ANA, MP200 version 7", "A01", CardReaderType::MP200, "7", Kind::Qr},
        {"ANA, MP200 without a version", "A01", CardReaderType::MP200, "", Kind::Qr},
        {"ANA, MP200 version 8", "A01", CardReaderType::MP200, "8", Kind::Card},
        {"ANA, MP200 offline", "A01", CardReaderType::MP200, nullptr, Kind::Card},
        {"ANA, iPos", "A01", CardReaderType::iPos, "7", Kind::Card},
        {"United", "A02", CardReaderType::MP200, "8", Kind::Manual},
        {"Other", "AZZ", CardReaderType::MP200, "7", Kind::Manual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the simulated reader of one row is gone before the
        // next row makes its own or, with a null version, does without.
        std::unique_ptr<SimulatedMp200> reader;
        if (c.version) {
            reader = std::make_unique<SimulatedMp200>(c.version);
            ASSERT_TRUE(runUntil([] { return PcCardReaderMP200Controller::isCardReaderOnline(); }));
            // An empty version still means a reader that is online, but ready() is not awaited for
            // it.
            if (*c.version) {
                ASSERT_TRUE(reader->ready());
            }
        }
        PcHttpConfig::instance().setCardReaderType(c.reader);
        startPayment(c.method);
        const std::shared_ptr<MemberNumberScene> scene = PsMileAccrualEnter::memberNumberScene();
        ASSERT_NE(scene, nullptr);
        // A null cast is taken as Manual for the comparison; the check on the concrete type below
        // then proves that it really is the manual scene and not some other one.
        const auto* other = dynamic_cast<const OtherMemberScene*>(scene.get());
        const Kind kind = other ? other->kind : Kind::Manual;
        EXPECT_EQ(kind, c.expected);
        if (c.expected == Kind::Manual) {
            EXPECT_NE(dynamic_cast<PsReadMenbersNumberManual*>(scene.get()), nullptr);
        }
    }
}

TEST_F(AccrualEnter, GrabsOnAPad) {
    // The device is chosen before the scene opens, so that it is laid out for a pad from the
    // start.
    useDevice(true);
    PsMileAccrualEnter* scene = open();
    QTest::keyClicks(scene->inputTotalPrice, "12800");
    grab(window.get(), "mileage-enter-pad");
    EXPECT_EQ(scene->loadError(), "");
}
