#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptionLabel.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/LabelStoreFill.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace zorv;

namespace {

// A controller that records its lifecycle calls.
class Recorder : public ViewController {
public:
    explicit Recorder(std::string name, std::vector<std::string>* log)
        : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

} // namespace

TEST(Application, SuspensionNestsNeverGoesBelowZeroAndSwallowsClicks) {
    Window window;
    auto root = std::make_shared<ViewController>();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto* button = new Button(root->view());
    button->setGeometry(10, 10, 100, 48);
    button->show();
    int taps = 0;
    button->addAction(button, [&](Button*) { ++taps; });

    Application& app = Application::shared();
    app.endIgnoringInteractionEvents(); // an end without a begin is ignored
    EXPECT_EQ(app.ignoringLevel(), 0);
    app.beginIgnoringInteractionEvents();
    app.beginIgnoringInteractionEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    app.endIgnoringInteractionEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 0) << "input stays suspended until every begin has its end";
    app.endIgnoringInteractionEvents();
    app.endIgnoringInteractionEvents();
    EXPECT_EQ(app.ignoringLevel(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(Animator, BlockAnimatesOverItsDurationAndCompletesLater) {
    QWidget parent;
    parent.resize(400, 400);
    auto* v = new QWidget(&parent);
    view::setFrame(v, QRect(0, 0, 100, 100));
    bool done = false;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    Animator::animate(
        0.2, [v] { view::setFrame(v, QRect(200, 0, 100, 100)); },
        [&](bool f) { done = true, finished = f; });
    EXPECT_FALSE(done) << "never inside the call";
    EXPECT_LT(v->x(), 200) << "the view starts from its old frame";
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_TRUE(finished);
    EXPECT_EQ(view::frame(v), QRect(200, 0, 100, 100));
}

TEST(Animator, InstantSwitchEndsAtOnceButCompletesOnALaterTurn) {
    Animator::setInstant(true);
    QWidget parent;
    auto* v = new QWidget(&parent);
    bool done = false;
    Animator::animate(
        5.0, [v] { view::setAlpha(v, 0.25); }, [&](bool) { done = true; });
    EXPECT_FALSE(done);
    EXPECT_DOUBLE_EQ(view::alpha(v), 0.25);
    test::drainEvents();
    EXPECT_TRUE(done);
    Animator::setInstant(false);
}

TEST(Animator, ViewLeavingItsSuperviewCutsItsAnimationShort) {
    QWidget parent;
    auto* v = new QWidget(&parent);
    std::optional<bool> finished;
    Animator::animate(
        5.0, [v] { view::setAlpha(v, 0); }, [&](bool f) { finished = f; });
    view::removeFromSuperview(v);
    ASSERT_TRUE(test::runUntil([&] { return finished.has_value(); }, 1000));
    EXPECT_FALSE(*finished);
    delete v;
}

TEST(LayoutLoader, UnknownLayoutAndMissingOutletAreClearErrors) {
    EXPECT_FALSE(LayoutLoader::exists("NoSuchLayout"));
    LayoutLoader::Result missing = LayoutLoader::load("NoSuchLayout");
    EXPECT_FALSE(missing.root);
    EXPECT_TRUE(missing.error.contains("NoSuchLayout"));

    class NeedsOutlet : public ViewController {
    public:
        NeedsOutlet() : ViewController("BcSceneChangerDummy") {}
        QPointer<QLabel> title;
        void bindOutlets(OutletBinder& b) override { b.bind("titleLabel", title); }
    };
    auto vc = std::make_shared<NeedsOutlet>();
    ASSERT_NE(vc->view(), nullptr);
    EXPECT_TRUE(vc->loadError().contains("titleLabel")) << vc->loadError().toStdString();

    auto absent = std::make_shared<ViewController>("NoSuchLayout");
    ASSERT_NE(absent->view(), nullptr) << "a plain view stands in";
    EXPECT_FALSE(absent->loadError().isEmpty());
}

TEST(ViewController, WindowRootSwapAndPresentationTellAppearance) {
    std::vector<std::string> log;
    Window window;
    auto a = std::make_shared<Recorder>("A", &log);
    auto b = std::make_shared<Recorder>("B", &log);
    window.setRootViewController(a);
    window.makeKeyAndVisible();
    EXPECT_EQ(log, (std::vector<std::string>{"A.didLoad", "A.willAppear", "A.didAppear"}));
    log.clear();
    window.setRootViewController(b);
    EXPECT_EQ(log, (std::vector<std::string>{"A.willDisappear", "B.didLoad", "B.willAppear",
                                             "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->view()->geometry(), window.rect());
    // Hidden meanwhile, the window still tells the root that appeared that
    // it goes, and shows nobody the new one.
    window.hide();
    log.clear();
    auto c = std::make_shared<Recorder>("C", &log);
    window.setRootViewController(c);
    EXPECT_EQ(log, (std::vector<std::string>{"B.willDisappear", "C.didLoad", "B.didDisappear"}));
    window.setRootViewController(b);
    window.show();

    Animator::setInstant(true);
    auto alert =
        AlertController::make(QString("Title"), QString("Message"), AlertControllerStyle::Alert);
    bool handled = false;
    alert->addAction({"OK", AlertActionStyle::Default, [&] {
                          handled = true;
                      }});
    b->presentViewController(alert, true);
    EXPECT_EQ(b->presentedViewController(), alert.get());
    EXPECT_EQ(alert->view()->geometry(), window.rect()) << "an alert covers the window";
    ASSERT_EQ(alert->buttons().size(), 1);
    test::drainEvents();
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    EXPECT_TRUE(alert->isBeingDismissed());
    ASSERT_TRUE(test::runUntil([&] { return handled; }));
    EXPECT_EQ(b->presentedViewController(), nullptr);
    Animator::setInstant(false);
}

TEST(TextField, ShouldChangeCharactersSeesTypedRangesAndCanRefuse) {
    TextField field;
    field.show();
    std::vector<std::tuple<int, int, QString>> asked;
    field.setShouldChangeCharacters([&](TextField*, int start, int length, const QString& r) {
        asked.emplace_back(start, length, r);
        return r != "x";
    });
    QTest::keyClicks(&field, "abxc");
    EXPECT_EQ(field.text(), "abc");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "ab");
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[2], std::make_tuple(2, 0, QString("x")));
    EXPECT_EQ(asked[4], std::make_tuple(2, 1, QString()));
}

// A message that wraps to more lines than the card's first guess keeps every
// button whole inside the card, on a phone and on a pad.
TEST(AlertController, AWrappedMessageKeepsTheButtonsInsideTheCard) {
    Animator::setInstant(true);
    const QString messages[] = {
        "Done.",
        "The card reader did not answer in time. Please try again.",
        "The card reader was removed while reading the card. Connect it again, check that the "
        "card is the customer's own and that it has not expired, then start the reading once "
        "more from the beginning.",
    };
    for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        Device::current().setUserInterfaceIdiom(idiom);
        for (const QString& message : messages) {
            for (const int buttons : {1, 2}) {
                SCOPED_TRACE(message.left(20).toStdString() + " / " + std::to_string(buttons));
                Window window;
                auto root = std::make_shared<ViewController>();
                window.setRootViewController(root);
                window.makeKeyAndVisible();
                auto alert =
                    AlertController::make(std::nullopt, message, AlertControllerStyle::Alert);
                alert->addAction({"OK", AlertActionStyle::Default, {}});
                if (buttons == 2)
                    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
                root->presentViewController(alert, false);
                test::drainEvents();
                const auto* card = alert->view()->findChild<QWidget*>("alertCard");
                ASSERT_NE(card, nullptr);
                ASSERT_EQ(alert->buttons().size(), buttons);
                for (const Button* button : alert->buttons()) {
                    // Whole: no widget between the button and the card cuts it.
                    for (const QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
                        const QRect inside(button->mapTo(w, QPoint(0, 0)), button->size());
                        EXPECT_TRUE(w->rect().contains(inside)) << w->metaObject()->className();
                        if (w == card)
                            break;
                    }
                    EXPECT_GE(button->height(), 48);
                }
            }
        }
    }
    Device::current().setUserInterfaceIdiom(std::nullopt);
    Animator::setInstant(false);
}

namespace {

QByteArray labelLayout(const char* className, const char* text) {
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>L</class>
<widget class="QWidget" name="root"><layout class="QVBoxLayout" name="box">
<item><widget class=")") +
           className + R"(" name="inner"><property name="text"><string>)" + text +
           R"(</string></property></widget></item></layout></widget></ui>)";
}

// A widget whose making loads a layout of its own, as composite views do.
class NestedLayoutLabel : public QLabel {
public:
    explicit NestedLayoutLabel(QWidget* parent) : QLabel(parent) {
        LayoutLoader::Result inner = LayoutLoader::load(QStringLiteral("UiTestInner"));
        if (inner.root)
            inner.root.release()->setParent(this);
    }
};

} // namespace

// Layouts are kept once read: a layout loaded while another is being made
// gets a whole loader of its own, and an overlay file that changes is read
// again rather than served stale.
TEST(LayoutLoader, NestedLoadsAndChangedOverlayFiles) {
    const QString overlay = test::makeTempFolder("ui-overlay");
    test::writeFile(overlay, "layouts/UiTestInner.ui", labelLayout("QLabel", "inner"));
    test::writeFile(overlay, "layouts/UiTestOuter.ui", labelLayout("NestedLayoutLabel", "outer"));
    LayoutLoader::registerClass<NestedLayoutLabel>(QStringLiteral("NestedLayoutLabel"));
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);

    for (int round = 0; round < 2; ++round) {
        LayoutLoader::Result outer = LayoutLoader::load(QStringLiteral("UiTestOuter"));
        ASSERT_TRUE(outer.root) << outer.error.toStdString();
        const auto labels = outer.root->findChildren<QLabel*>();
        QStringList texts;
        for (const QLabel* l : labels)
            texts << l->text();
        texts.sort();
        EXPECT_EQ(texts, QStringList({"inner", "outer"}));
    }

    // A later time and another size: the file is new to the loader.
    test::writeFile(overlay, "layouts/UiTestInner.ui", labelLayout("QLabel", "inner, changed"));
    QFile file(overlay + QStringLiteral("/layouts/UiTestInner.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    LayoutLoader::Result inner = LayoutLoader::load(QStringLiteral("UiTestInner"));
    ASSERT_TRUE(inner.root);
    EXPECT_EQ(inner.root->findChild<QLabel*>("inner")->text(), "inner, changed");
    Bundle::current().setOverlayFolder(before);
}

// Drawing layouts ahead of the first screen leaves no widget behind and
// skips a name the bundle lacks; an overlay file changed afterwards still
// replaces the layout.
TEST(LayoutLoader, PreparedLayoutsLeaveNoWidgetsAndOverlaysStillReplaceThem) {
    const QString overlay = test::makeTempFolder("ui-prepare");
    test::writeFile(overlay, "layouts/UiTestPrepared.ui", labelLayout("QLabel", "first"));
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    const qsizetype widgets = QApplication::allWidgets().size();

    LayoutLoader::prepare({QStringLiteral("UiTestPrepared"), QStringLiteral("UiTestNoSuchLayout")});
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);

    test::writeFile(overlay, "layouts/UiTestPrepared.ui", labelLayout("QLabel", "replaced"));
    QFile file(overlay + QStringLiteral("/layouts/UiTestPrepared.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    LayoutLoader::Result loaded = LayoutLoader::load(QStringLiteral("UiTestPrepared"));
    ASSERT_TRUE(loaded.root) << loaded.error.toStdString();
    EXPECT_EQ(loaded.root->findChild<QLabel*>("inner")->text(), "replaced");
    Bundle::current().setOverlayFolder(before);
}

// The theme goes on the outermost library view on screen; a library view
// inside it inherits the sheet instead of carrying a copy, and one shown on
// its own gets it too.
TEST(Theme, OnlyTheOutermostLibraryViewOnScreenCarriesTheSheet) {
    QWidget host;
    host.resize(320, 480);
    host.show();

    auto* outer = new QWidget;
    auto* inner = new QWidget(outer);
    new QLabel(QStringLiteral("text"), inner);
    Theme::apply(inner);
    Theme::apply(outer);
    EXPECT_TRUE(outer->styleSheet().isEmpty()) << "nothing is set before it is on screen";
    outer->setParent(&host);
    outer->show();
    EXPECT_EQ(outer->styleSheet(), Theme::styleSheet());
    EXPECT_TRUE(inner->styleSheet().isEmpty());

    // Added later to a themed view on screen.
    auto* later = new QWidget;
    Theme::apply(later);
    later->setParent(outer);
    later->show();
    EXPECT_TRUE(later->styleSheet().isEmpty());

    QWidget alone;
    Theme::apply(&alone);
    alone.show();
    EXPECT_EQ(alone.styleSheet(), Theme::styleSheet());
    EXPECT_FALSE(Theme::styleSheet().isEmpty());
}

// A caption keeps its laid-out text between the many questions a layout
// asks; whatever changes the text's shape is laid out again, so after each
// change it answers as a caption made afresh in that state.
TEST(CaptionLabel, AfterEachChangeAnswersAsAFreshCaption) {
    struct Change {
        const char* what;
        QString text;
        QString name;
        int pixelSize;
    };
    const QString longer = QStringLiteral(
        "Insert, swipe or tap the card on the card reader and keep it there until it beeps");
    const std::vector<Change> changes = {
        {"first", "Zorv042 Insert the card", "Zorv042", 14},
        {"longer text", "Zorv042 " + longer, "Zorv042", 14},
        {"another name", "A reader of a much longer name " + longer,
         "A reader of a much longer name", 14},
        {"bigger font", "A reader of a much longer name " + longer,
         "A reader of a much longer name", 26},
        {"no name", "A reader of a much longer name " + longer, "", 26},
        {"name again", "Zorv042 Insert the card", "Zorv042", 26},
    };
    auto shape = [](const CaptionLabel& c) {
        return std::tuple(c.heightForWidth(320), c.heightForWidth(90), c.sizeHint(),
                          c.minimumSizeHint());
    };
    auto apply = [](CaptionLabel& c, const Change& change) {
        QFont font = c.font();
        font.setPixelSize(change.pixelSize);
        c.setFont(font);
        c.setProperty(CaptionLabel::leadProperty, change.name);
        c.setText(change.text);
    };
    CaptionLabel kept;
    for (const Change& change : changes) {
        apply(kept, change);
        CaptionLabel fresh;
        apply(fresh, change);
        EXPECT_EQ(shape(kept), shape(fresh)) << change.what;
        EXPECT_EQ(kept.lead(), change.name) << change.what;
    }
}

// A label keeps the lines it laid its text out on while the text, the font,
// the alignment and the width stay, however often size hints, heights and
// paints ask; whatever changes them is laid out again: the lines read as the
// text, fit the width in the font as it is now, and come out as a label made
// afresh in that state lays them out.
TEST(Label, LaysItsTextOutAgainOnlyWhenTheTextFontAlignmentOrWidthChanges) {
    struct Step {
        const char* what;
        QString text;
        int pixelSize;
        int width;
        Qt::Alignment align = Qt::AlignCenter;
    };
    const QString japanese =
        QStringLiteral(u"カードの磁気ストライプを読み取れませんでした。もう一度お試しください。");
    const QString english = QStringLiteral("Insert the card into the reader, or swipe it.");
    // Filled in turn, its last word would stand alone in this room.
    const QString caption = QStringLiteral("Swipe the customer's mileage card through the reader.");
    QFont captionFont;
    captionFont.setPixelSize(14);
    const int captionWidth =
        int(std::ceil(QFontMetricsF(captionFont)
                          .horizontalAdvance(
                              QStringLiteral("Swipe the customer's mileage card through the")))) +
        1;
    const std::vector<Step> steps = {
        {"first", japanese, 14, 200},
        {"the same text set again", japanese, 14, 200},
        {"narrower", japanese, 14, 60},
        {"bigger font", japanese, 26, 60},
        {"another text", japanese + japanese, 26, 60},
        {"wider", japanese + japanese, 26, 300},
        {"evened lines", english, 14, 220},
        {"evened in a room that leaves a word alone", caption, 14, captionWidth},
        {"aligned to a side", caption, 14, captionWidth, Qt::AlignLeft},
    };
    auto apply = [](Label& label, const Step& step) {
        label.setWordWrap(true);
        label.setAlignment(step.align);
        QFont font = label.font();
        font.setPixelSize(step.pixelSize);
        label.setFont(font);
        label.setText(step.text);
    };
    const auto letters = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("\\s")));
    };
    Label kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        apply(kept, step);
        const QString drawn = kept.drawnText(step.width);
        EXPECT_EQ(letters(drawn), letters(step.text));
        const QStringList lines = drawn.split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(kept.font()).horizontalAdvance(line.trimmed()), step.width)
                << line.toStdString();
        Label fresh;
        apply(fresh, step);
        EXPECT_EQ(drawn, fresh.drawnText(step.width));
        EXPECT_EQ(kept.heightForWidth(step.width), fresh.heightForWidth(step.width));
        kept.sizeHint();
        kept.heightForWidth(step.width + 40);
        EXPECT_EQ(kept.drawnText(step.width).constData(), drawn.constData())
            << "laid out again though nothing changed";
    }
}

// Two labels alike but for a font setting that moves the glyphs, asked at the
// same widths one after the other: each gets lines laid out in its own font,
// never the lines the other left in the shared store.
TEST(Label, FontsThatLayOutDifferentlyGetTheirOwnLines) {
    struct Row {
        const char* what;
        void (*change)(QFont&);
    };
    const Row rows[] = {
        {"kerning off",
         [](QFont& f) {
             f.setKerning(false);
         }},
        {"full hinting",
         [](QFont& f) {
             f.setHintingPreference(QFont::PreferFullHinting);
         }},
    };
    const QString text =
        QStringLiteral(u"カードの磁気ストライプを読み取れませんでした。もう一度お試しください。"
                       u" AVA Tokyo WAVE");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Label first;
        Label second;
        for (Label* label : {&first, &second}) {
            label->setWordWrap(true);
            QFont font = label->font();
            font.setPixelSize(17);
            label->setFont(font);
            label->setText(text);
        }
        QFont changed = second.font();
        row.change(changed);
        second.setFont(changed);
        const QFontMetricsF metrics(changed);
        int differing = 0;
        for (int width = 60; width <= 200; width += 3) {
            const QString theirs = first.drawnText(width);
            const QString own = second.drawnText(width);
            differing += theirs != own;
            for (const QString& line : own.split(QLatin1Char('\n')))
                EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width)
                    << width << ": " << line.toStdString();
        }
        EXPECT_GT(differing, 0) << "the change moves no line at any width";
    }
}

// A wrapped label paints exactly the lines it chose, in the height it asks
// for at its width: evened lines where a plain label would fill each line in
// turn, a line whose advance fits the room but whose ink passes it by a
// fraction (which Qt's own wrapping takes down a line), Japanese and Chinese
// lines broken between words, and lines that run on from a side.
TEST(Label, PaintsExactlyTheLinesItChoseInTheHeightItAsks) {
    const QString chip = QStringLiteral(
        "The chip could not be read; the reader asked for the magnetic stripe (1201).");
    // A size and a room where a line chosen for that text fits by its
    // advance and not by its ink, as Qt's wrapping measures it.
    QFont font;
    int inkPast = 0;
    for (int size = Theme::bodySize; size <= Theme::titleSize && !inkPast; ++size) {
        font.setPixelSize(size);
        for (int width = 150; width < 400 && !inkPast; ++width)
            for (const QString& line : Label::lines(chip, font, width).split(QLatin1Char('\n')))
                if (TextFit::layOut(line, font, width).lines.size() > 1)
                    inkPast = width;
    }
    ASSERT_GT(inkPast, 0) << "no room where a chosen line's ink passes it";
    const QFont inkFont = font;
    font.setPixelSize(Theme::bodySize);
    const QFontMetricsF metrics(font);
    // A room just too narrow for all of `text` but its last word or character.
    const auto allButTheLast = [&metrics](const char16_t* text) {
        return int(std::ceil(metrics.horizontalAdvance(QString::fromUtf16(text)))) + 1;
    };
    const struct Row {
        const char* what;
        QString text;
        int width;
        Qt::Alignment align = Qt::AlignCenter;
    } rows[] = {
        {"evened", QStringLiteral("Insert the card into the reader, or swipe it."), 220},
        // Drawn without the rows kept clear for ink, as a plain label draws.
        {"evened, no ink past its lines",
         QStringLiteral("Insert the card into the reader and remove the card"),
         allButTheLast(u"Insert the card into the reader and remove the")},
        {"ink past the room", chip, inkPast},
        {"Japanese",
         QStringLiteral(u"カードの磁気ストライプを読み取れませんでした。もう一度お試しください。"),
         200},
        {"Chinese", QStringLiteral(u"无法确认支付结果。请检查网络连接后确认结果。"),
         allButTheLast(u"无法确认支付结果。请检查网络连接后确认结")},
        {"running on", QStringLiteral("Swipe the customer's mileage card through the reader."),
         allButTheLast(u"Swipe the customer's mileage card through the"), Qt::AlignLeft},
        {"one line", QStringLiteral("Insert the card."), 250},
    };
    // Spaces aside: a break takes the one it falls at.
    const auto inked = [](QStringList lines) {
        for (QString& line : lines)
            line.removeIf([](QChar c) { return c.isSpace() || c == QChar(0x200B); });
        return lines.join(QLatin1Char('|')).toStdString();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Label label;
        label.setWordWrap(true);
        label.setAlignment(row.align);
        label.setFont(row.text == chip ? inkFont : font);
        label.setText(row.text);
        label.resize(row.width, label.heightForWidth(row.width));
        const QStringList chosen = label.drawnText(label.textRoom().width()).split('\n');
        EXPECT_EQ(inked(test::paintedLines(&label)), inked(chosen));
        // Each row of several lines shows lines a plain label would not paint.
        if (chosen.size() > 1) {
            EXPECT_NE(chosen, TextFit::layOut(row.text, label.font(), row.width).lines);
        }
    }
}

// Texts fed through labels, short and long, wrapped or on one line, fill the
// store the labels share past its bound with their lines and their ink: the
// bytes it counts itself stay within the bound, however long each text is.
// The heap it then holds is measured by the plain build's checks (a
// sanitizer's allocator is not the one measured there); here the same fills
// run under the sanitizers.
TEST(Label, TheSharedStoreCountsNoMoreThanItsBound) {
    for (const test::StoreFill& fill : test::storeFills()) {
        SCOPED_TRACE(fill.what);
        Label label;
        fill.prime(label);
        fill.feed(label);
        EXPECT_LE(Label::laidBytesHeld(), Label::laidBytesKept);
    }
}

// A label is its own type to Qt's casts: a walk over a window's labels that
// looks for them finds them, and never a plain QLabel beside them.
TEST(Label, QtsCastsTellALabelFromAPlainOne) {
    QWidget window;
    auto* plain = new QLabel(&window);
    auto* label = new Label(&window);
    auto* caption = new CaptionLabel(&window);
    EXPECT_EQ(qobject_cast<Label*>(plain), nullptr);
    EXPECT_EQ(qobject_cast<CaptionLabel*>(label), nullptr);
    EXPECT_EQ(qobject_cast<Label*>(caption), caption);
    EXPECT_EQ(window.findChildren<Label*>(), (QList<Label*>{label, caption}));
}
