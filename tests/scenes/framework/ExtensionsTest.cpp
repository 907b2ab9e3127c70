/*
 * Exercises the helpers that extend text fields, controls, views and images. The input limit is
 * tested first as a plain function over a table, then wired into a live field. The tests of stale
 * taps and text insets run with the library's own screen as the window's root, then swap the
 * host's changer back in to show that the behaviour depends on the root at that moment. Time comes
 * from a clock the test sets, so the age of a tap is exact.
 */
#include "FrameworkFixture.h"

#include "platform/ui/Device.h"
#include "platform/ui/EventClock.h"
#include "platform/ui/View.h"
#include "scenes/framework/UIControlExtension.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/framework/UIKitExtension.h"
#include "scenes/framework/UITextFieldExtension.h"
#include "scenes/framework/UIViewExtension.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

TEST(LimitInputLength, KeepsTheTextAtTenCharacters) {
    struct Row {
        const char* what;
        QString current, replacement;
        int start, length;
        bool marked;
        bool accept;
        QString text; // when refused
    };
    // An edit that would pass ten characters is refused, and the text then carries the part that
    // fits. With "12345" and eight letters at position 1 there is room for five, giving "1" +
    // "abcde" + "2345". A replaced selection frees its room first: ten minus the two replaced
    // leaves eight, so "ab" of "abc" goes in. With marked text, an insertion, an empty replacement
    // or a single character passes even over the maximum, but two or more characters are cut to
    // the room left.
    const Row rows[] = {
        {"fits", "12345", "ab", 5, 0, false, true, {}},
        {"cut at the end", "12345678", "abcd", 8, 0, false, false, "12345678ab"},
        {"full: typing refused", "1234567890", "a", 10, 0, false, false, "1234567890"},
        {"full: deleting accepted", "1234567890", "", 9, 1, false, true, {}},
        {"grapheme clusters count once", "123456789", "👍👍", 9, 0, false, false, "123456789👍"},
        {"insertion mid-text lands at its place", "12345", "abcdefgh", 1, 0, false, false,
         "1abcde2345"},
        {"selection replaced mid-text", "1234567890", "abc", 2, 2, false, false, "12ab567890"},
        {"marked: replaced by two, over", "123456789あ", "かき", 9, 1, true, false, "123456789か"},
        {"marked: replaced by two, fits", "12345678あ", "かき", 8, 1, true, true, {}},
        {"marked: insertion passes", "1234567890", "x", 10, 0, true, true, {}},
        {"marked: empty replacement passes", "12345678901", "", 10, 1, true, true, {}},
        {"marked past the maximum: one character passes",
         "12345678901",
         "x",
         10,
         1,
         true,
         true,
         {}},
        {"marked past the maximum: no room left", "1234567890あい", "かき", 11, 1, true, false,
         "1234567890あ"},
        {"marked past the maximum: cut to fit", "12345678あいう", "かきく", 8, 3, true, false,
         "12345678かき"},
    };
    for (const Row& row : rows) {
        const auto result = UITextFieldExtension::limitInputLength(
            10, row.current, row.replacement, row.start, row.length, row.marked);
        EXPECT_EQ(result.accept, row.accept) << row.what;
        // An accepted edit hands back the current text unchanged, since the field itself will
        // apply the edit.
        EXPECT_EQ(result.text, row.accept ? row.current : row.text) << row.what;
    }
}

TEST(LimitInputLength, DrivesAFieldAsTheUserTypes) {
    TextField field;
    field.show();
    field.setShouldChangeCharacters([](TextField* f, int start, int length, const QString& r) {
        const auto result =
            UITextFieldExtension::limitInputLength(10, f->text(), r, start, length, f);
        // The shortened text is set here, and returning false then keeps the field from applying
        // the original edit on top of it.
        if (!result.accept)
            f->setText(result.text);
        return result.accept;
    });
    QTest::keyClicks(&field, "1234567890");
    QTest::keyClicks(&field, "xyz");
    EXPECT_EQ(field.text(), "1234567890");
    QTest::keyClick(&field, Qt::Key_Backspace);
    // Backspace left nine characters, so "a" fills the tenth place and "b" is refused.
    QTest::keyClicks(&field, "ab");
    EXPECT_EQ(field.text(), "123456789a");
}

namespace {

// Event times are the events' own stamps; the test sets the time now.
class TestEventClock : public EventClock {
public:
    double now = 0;
    double uptime() const override { return now; }
    // Qt stamps are in milliseconds and this clock counts seconds, so a stamp of 10000 becomes
    // 10.0, comparable with `now`.
    double eventTime(const QInputEvent& e) const override { return e.timestamp() / 1000.0; }
};

// A tap whose release is stamped at `stampMs`.
void tapAt(QWidget* w, quint64 stampMs) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(p);
    QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A hand-made event starts with timestamp 0, which this clock would read as more than ten
    // seconds old.
    press.setTimestamp(stampMs);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    release.setTimestamp(stampMs);
    // sendEvent delivers at once instead of queueing, so the handlers run while `now` still has
    // the value the test set.
    QApplication::sendEvent(w, &release);
}

class LibraryRootTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The base comes first because it creates the window that takes the new root, and the
        // host's changer that tests switch back to.
        FrameworkTest::SetUp();
        container = std::make_shared<FwContainer>("container", &log);
        libraryChanger = BcSceneChangerController::create(container, 0.3);
        window->setRootViewController(libraryChanger);
        EventClock::setCurrent(&clock);
    }
    void TearDown() override {
        // The clock is a member of this fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        EventClock::setCurrent(nullptr);
        // The base tear-down then finds the window with the root it installed itself.
        window->setRootViewController(changer);
        libraryChanger.reset();
        FrameworkTest::TearDown();
    }
    std::shared_ptr<FwContainer> container;
    std::shared_ptr<BcSceneChangerController> libraryChanger;
    TestEventClock clock;
};

} // namespace

TEST_F(LibraryRootTest, StaleTapsAreDroppedOnlyOnMarkedControlsOfTheLibrarysScreen) {
    ASSERT_TRUE(isApplicationSceneRoot());
    int taps = 0;
    container->continueAction = [&] {
        ++taps;
    };
    Button* button = container->continueButton;
    ASSERT_TRUE(UIControlExtension::exclusiveRollTouch(button));

    // The age is 10.0624 - 10.0 = 0.0624 s, just under the limit. The next value, 10.0625, is
    // exact in binary, so the age is exactly 0.0625 s and shows that the limit itself is already
    // too old.
    clock.now = 10.0624;
    tapAt(button, 10000);
    EXPECT_EQ(taps, 1) << "62.4 ms old passes";
    clock.now = 10.0625;
    tapAt(button, 10000);
    EXPECT_EQ(taps, 1) << "62.5 ms old is dropped";
    button->click();
    EXPECT_EQ(taps, 2) << "an action sent by code has no event and passes";

    // Clock and stamp stay as they were for the dropped tap, so the mark is the one thing that
    // differs.
    UIControlExtension::setExclusiveRollTouch(button, false);
    tapAt(button, 10000);
    EXPECT_EQ(taps, 3) << "an unmarked control passes every action";
    UIControlExtension::setExclusiveRollTouch(button, true);

    window->setRootViewController(changer); // the host's own screen
    EXPECT_FALSE(isApplicationSceneRoot());
    Button* hostButton = root->continueButton;
    int hostTaps = 0;
    root->continueAction = [&] {
        ++hostTaps;
    };
    tapAt(hostButton, 10000);
    EXPECT_EQ(hostTaps, 1) << "not filtered while the host's controller is the root";

    QWidget unmarked;
    // A widget nobody has marked reads as false, so filtering has to be asked for.
    EXPECT_FALSE(UIControlExtension::exclusiveRollTouch(&unmarked));
}

TEST_F(LibraryRootTest, TextRectanglesAreInsetOnTheLibrarysScreenOnly) {
    TextField* field = container->descriptionField;
    ASSERT_TRUE(field);
    const QRect bounds(0, 0, 300, 48);
    // Ten pixels go from each side: x = 10 and 300 - 2 * 10 = 280 wide. The placeholder rectangle
    // keeps the full bounds.
    EXPECT_EQ(field->textRectForBounds(bounds), QRect(10, 0, 280, 48));
    EXPECT_EQ(field->editingRectForBounds(bounds), QRect(10, 0, 280, 48));
    EXPECT_EQ(field->placeholderRectForBounds(bounds), bounds);
    window->setRootViewController(changer);
    // The same field now answers without the inset, so the root is looked up on each call and not
    // remembered when the field is made.
    EXPECT_EQ(field->textRectForBounds(bounds), bounds);
    EXPECT_EQ(field->editingRectForBounds(bounds), bounds);
}

TEST_F(FrameworkTest, ClearButtonShowsWhileEditingAndEmptiesQuietly) {
    TextField* field = root->descriptionField;
    ASSERT_TRUE(field);
    // The border checks below depend on this style; a field without it keeps a width of 0, as
    // `plain` shows at the end.
    ASSERT_EQ(field->borderStyle(), TextField::BorderLine);
    UITextFieldExtension::addClearButton(field);
    EXPECT_EQ(field->layerBorderColor(),
              QColor::fromRgbF(0.6901960784313725, 0.6901960784313725, 0.6901960784313725, 1.0));
    EXPECT_EQ(field->layerBorderWidth(), 1.0);
    auto* clear = qobject_cast<Button*>(field->rightView());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->iconSize(), QSize(20, 20)) << "the image's size";
    EXPECT_EQ(clear->size(), QSize(48, 48)) << "a target a fingertip hits";
    EXPECT_FALSE(clear->isVisible());
    field->setFocus();
    // The button needs both focus and text; the steps below take away one at a time.
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear yet";
    QTest::keyClicks(field, "Lunch");
    EXPECT_TRUE(clear->isVisible());
    // Created after the typing, so it counts only what the clearing does. QLineEdit emits
    // textEdited for a user's edits but not for setText.
    QSignalSpy edited(field, &QLineEdit::textEdited);
    ASSERT_TRUE(test::tap(clear));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(edited.count(), 0) << "no editing event";
    EXPECT_FALSE(clear->isVisible()) << "nothing left to clear";
    field->setText(QStringLiteral("Dinner"));
    // No new setFocus was needed, so tapping the clear button left the field in editing.
    EXPECT_TRUE(clear->isVisible()) << "text set by the scene";
    field->clearFocus();
    EXPECT_FALSE(clear->isVisible()) << "only while editing";

    TextField plain;
    UITextFieldExtension::styleLineBorder(&plain);
    EXPECT_EQ(plain.layerBorderWidth(), 0.0) << "only the line style gets a border";
    UITextFieldExtension::setLeftPadding(&plain);
    ASSERT_NE(plain.leftView(), nullptr);
    EXPECT_EQ(plain.leftView()->size(), QSize(10, 0));
    EXPECT_EQ(plain.leftViewMode(), TextField::ViewAlways);
}

TEST(ViewExtension, SubviewsOfClassSearchesDepthFirst) {
    QWidget top;
    EXPECT_TRUE(UIViewExtension::subviewsOfClass<QPushButton>(&top).isEmpty());
    auto* plain = new QWidget(&top);
    auto* button = new QPushButton(plain);
    EXPECT_EQ(UIViewExtension::subviewsOfClass<QPushButton>(&top), QList<QPushButton*>{button});
    auto* later = new Button(&top);
    auto* deeper = new Button(button);
    // `later` was created before `deeper` but comes after it, because the search goes down through
    // a match before moving on to its siblings. Button counts as a QPushButton, so subclasses are
    // found too.
    EXPECT_EQ(UIViewExtension::subviewsOfClass<QPushButton>(&top),
              (QList<QPushButton*>{button, deeper, later}));
    EXPECT_FALSE(UIViewExtension::layoutWidthEqualSuperView(plain));
}

TEST(ImageExtension, CheckMarksFollowTheFlagAndTheDevice) {
    EXPECT_EQ(UIImageExtension::checkmarkImageName(true), "checkmark_non");
    EXPECT_EQ(UIImageExtension::checkmarkImageName(false), "checkmark_small");
    EXPECT_FALSE(UIImageExtension::checkmarkImage(false).isNull());
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_EQ(UIImageExtension::checkmarkImageName(true), "checkmark_non_iPad");
    EXPECT_FALSE(UIImageExtension::checkmarkImage(true).isNull());
    // The device object is shared by the whole process, so the override must be lifted for later
    // tests. The checks above are EXPECTs, which let a failing run still get here.
    Device::current().setUserInterfaceIdiom(std::nullopt);
    EXPECT_FALSE(UIImageExtension::imageFromSdkBundle("no_such_image").has_value());
    QWidget empty;
    empty.resize(0, 0);
    // A view without area gives a null image, so callers have to test for it.
    EXPECT_TRUE(UIImageExtension::imageFromView(&empty).isNull());
}
