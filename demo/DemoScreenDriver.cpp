#include "DemoScreenDriver.h"

#include "model/PcLanguageManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PsApplicationViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cstdio>
#include <utility>

namespace zorv::demo {

namespace {

// How often the driver looks at the screen, and how many looks in a row a
// screen must stay the same to count as settled.
constexpr int kLookMs = 50;
constexpr int kSettledLooks = 3;

// The controller whose screen is on top: an alert, an overlay presented over
// a scene, the active scene of a changer, or the last visible child.
ViewController* topOf(ViewController* controller) {
    if (!controller)
        return nullptr;
    if (ViewController* presented = controller->presentedViewController())
        return topOf(presented);
    if (auto* changer = qobject_cast<BcSceneChangerController*>(controller))
        if (ViewController* active = changer->activeSceneViewController())
            return topOf(active);
    if (auto* container = qobject_cast<PsApplicationViewController*>(controller))
        if (BcSceneChangerController* contents = container->contentsChangerController())
            return topOf(contents);
    const auto& children = controller->childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isViewLoaded() && (*it)->view()->isVisible())
            return topOf(it->get());
    return controller;
}

ViewController* topController(Window* window) {
    if (const auto alert = PcAlertControllerManager::instance().alertView();
        alert && alert->isViewLoaded() && alert->view()->isVisible())
        return alert.get();
    return window ? topOf(window->rootViewController()) : nullptr;
}

QString screenName(ViewController* controller) {
    if (!controller)
        return QStringLiteral("none");
    // A host's plain controller goes by the name its host gave it.
    if (controller->metaObject() == &ViewController::staticMetaObject &&
        !controller->objectName().isEmpty())
        return controller->objectName();
    return QString::fromLatin1(controller->metaObject()->className()).section(u':', -1);
}

// What each screen shows, for the name of its picture. Screens that only
// bridge two others (the boot while the configuration loads, the network
// wait, the signature's upload progress, the host's own screen) have no entry
// and are not pictured: whether they stay up long enough to settle is a
// matter of timing.
struct ScreenSubject {
    const char* screen;
    const char* subject;
};
constexpr ScreenSubject kSubjects[] = {
    {"AlertController", "alert"},
    {"PsCardRead", "card-reading"},
    {"PsCardReaderAppBTUpdate", "reader-update"},
    {"PsConditionSelect", "bonus-choice"},
    {"PsEmvAppliSelect", "chip-application-list"},
    {"PsInputPIN", "pin-entry"},
    {"PsLeadToICapli", "insert-chip"},
    {"PsMileAccrualEnter", "accrual-amount"},
    {"PsPaymentEnter", "amount-entry"},
    {"PsPaymentFailure", "failure"},
    {"PsPaymentFrequency", "plan-choice"},
    {"PsPaymentMethodSelect", "wallet-choice"},
    {"PsPaymentSuccess", "success"},
    {"PsPaymentTimesSelect", "instalment-count"},
    {"PsReadMenbersNumberCard", "member-card"},
    {"PsReadMenbersNumberManual", "member-number-typed"},
    {"PsReadMenbersNumberQr", "member-code-camera"},
    {"PsReadQRPayment", "wallet-code-camera"},
    {"PsSelectICApp", "chip-application-wait"},
    {"PsServiceTypeSelect", "service-choice"},
    {"PsSignature", "signature"},
    {"PsSignatureCupShinhan", "signature"},
};

QString subjectOf(const QString& screen) {
    for (const ScreenSubject& row : kSubjects)
        if (screen == QLatin1String(row.screen))
            return QString::fromLatin1(row.subject);
    return {};
}

// A row of a table is tapped like a button.
bool isTableRow(const QWidget* w) {
    return w->parentWidget() && w->parentWidget()->objectName() == QLatin1String("tableContent");
}

bool isControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<TouchDrawingView*>(w) ||
           qobject_cast<TableViewCell*>(w) || qobject_cast<QLineEdit*>(w) || isTableRow(w);
}

// The enabled controls a person sees on the screen, in creation order.
QList<QWidget*> controlsOf(ViewController* controller, Window* window) {
    QList<QWidget*> out;
    if (!controller || !controller->isViewLoaded() || !window)
        return out;
    for (QWidget* w : controller->view()->findChildren<QWidget*>())
        if (isControl(w) && !w->objectName().isEmpty() && w->isEnabled() && w->isVisibleTo(window))
            out.append(w);
    return out;
}

// The control a tap names: "name" is the first of that name, "name#N" the
// N-th.
QWidget* controlNamed(ViewController* controller, Window* window, const QString& tap) {
    const QString name = tap.section(u'#', 0, 0);
    const QString place = tap.section(u'#', 1);
    bool ok = true;
    int left = place.isEmpty() ? 1 : place.toInt(&ok);
    if (!ok || left < 1)
        return nullptr;
    for (QWidget* w : controlsOf(controller, window))
        if (w->objectName() == name && --left == 0)
            return w;
    return nullptr;
}

// A stroke across the canvas, as a finger draws it.
void drawStroke(QWidget* canvas) {
    const QRect r = canvas->rect();
    const QPoint from(r.width() / 5, r.height() / 2);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) {
        const QPointF at(from.x() + i * r.width() / 14.0,
                         from.y() + ((i % 2) ? -1 : 1) * r.height() / 5.0);
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(r.width() * 4 / 5, r.height() / 2));
}

// What a willing merchant and cardholder do, by control: the first control
// of the table on screen that still wants it gets it.
struct CooperativeAct {
    const char* objectName;
    bool (*wanted)(ViewController* screen, QWidget* control);
    const char* says; // null: "pressed" and the button's title
};

bool always(ViewController*, QWidget*) {
    return true;
}

bool onSignature(ViewController* screen, QWidget*) {
    return qobject_cast<PsSignature*>(screen) != nullptr;
}

const CooperativeAct kActs[] = {
    {"buttonCheckMark",
     [](ViewController* screen, QWidget*) {
         auto* signature = qobject_cast<PsSignature*>(screen);
         return signature && !signature->checkBoxStatus();
     },
     "ticked the agreement"},
    {"canvasView",
     [](ViewController*, QWidget* w) {
         auto* canvas = qobject_cast<TouchDrawingView*>(w);
         return canvas && canvas->isBlank();
     },
     "drew a signature"},
    // Elsewhere Submit confirms an open choice, which is the merchant's.
    {"buttonSubmit", onSignature, nullptr},
    {"buttonStartReading", always, nullptr},
    {"buttonSkip", always, nullptr},
    {"buttonPaymentOnceAgain", always, nullptr},
    {"buttonContinue", always, nullptr},
};

QString pressedText(QWidget* control) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    return QStringLiteral("pressed \"%1\"").arg(button ? button->text() : control->objectName());
}

// An alert's only button, or the first that goes on rather than back. A
// Cancel goes back even alone: it is how a waiting dialog is called off.
QWidget* goingOnButton(AlertController* alert) {
    const QString cancel = localizedString(QStringLiteral("kq_t_005"));
    const QList<Button*> buttons = alert->buttons();
    for (Button* b : buttons) {
        const size_t index = b->objectName().mid(int(qstrlen("alertButton"))).toUInt();
        if (index >= alert->actions().size() || b->text() == cancel)
            continue;
        const AlertActionStyle style = alert->actions()[index].style;
        if (style == AlertActionStyle::Default ||
            (buttons.size() == 1 && style != AlertActionStyle::Cancel))
            return b;
    }
    return nullptr;
}

} // namespace

DemoScreenDriver::DemoScreenDriver(Window& window, DemoActing acting)
    : window_(&window), acting_(std::move(acting)) {
    if (!acting_.grabFolder.isEmpty())
        QDir().mkpath(acting_.grabFolder);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(kLookMs);
    // A screen may be up for a few turns of the loop only: every widget
    // shown in the window brings a look on the next turn.
    qApp->installEventFilter(this);
}

bool DemoScreenDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !lookPending_ && watched->isWidgetType() &&
        Window::of(static_cast<QWidget*>(watched)) == window_) {
        lookPending_ = true;
        QTimer::singleShot(0, this, [this] {
            lookPending_ = false;
            look();
        });
    }
    return false;
}

QString DemoScreenDriver::describeWaiting() const {
    ViewController* top = topController(window_);
    QStringList names;
    for (QWidget* w : controlsOf(top, window_))
        names << w->objectName();
    QString text = screenName(top);
    if (auto* alert = qobject_cast<AlertController*>(top))
        text += QStringLiteral(" \"%1\"").arg(alert->message().value_or(QString()));
    return QStringLiteral("%1; enabled controls: %2")
        .arg(text, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

bool DemoScreenDriver::hasSettled() const {
    // The screen may have changed since the last look.
    return grabbed_ && screenName(topController(window_)) == screen_.left(screen_.indexOf(u'\x1f'));
}

void DemoScreenDriver::look() {
    if (!window_)
        return;
    ViewController* top = topController(window_);
    QString screen = screenName(top);
    // An alert is told apart from the next by its message.
    if (auto* alert = qobject_cast<AlertController*>(top))
        screen += QChar(u'\x1f') + alert->message().value_or(QString());
    if (screen != screen_) {
        screen_ = screen;
        settledLooks_ = 0;
        grabbed_ = false;
        done_.clear();
        refused_.clear();
    }
    // A screen has settled once it is the same on two looks in a row with
    // no animation running and input taken.
    if (Animator::runningCount() > 0 || Application::shared().isIgnoringInteractionEvents()) {
        settledLooks_ = 0;
        return;
    }
    ++settledLooks_;
    if (!grabbed_ && settledLooks_ >= 2)
        grab(top);
    // A person acts once the screen has settled.
    if (settledLooks_ < kSettledLooks || (held_ && held_()))
        return;
    if (!tapNamed() && acting_.cooperate)
        cooperate();
}

void DemoScreenDriver::grab(ViewController* top) {
    grabbed_ = true;
    ++settledScreens_;
    const QString subject = subjectOf(screenName(top));
    if (acting_.grabFolder.isEmpty() || subject.isEmpty())
        return;
    // A screen is pictured once a run: whether it settles again after a
    // wait or a choice is a matter of timing, and the set of pictures must
    // be the same on every run. Alerts are told apart by their message.
    if (subject != QLatin1String("alert") && pictured_.contains(subject))
        return;
    // How many of an alert's texts settle long enough to be seen is a
    // matter of timing too.
    if (auto* alert = qobject_cast<AlertController*>(top)) {
        if (alert == picturedAlert_)
            return;
        picturedAlert_ = alert;
    }
    pictured_.insert(subject);
    // What a person sees: the library's own window, or the host's window
    // with the library lying over it.
    const QImage picture = window_->window()->grab().toImage();
    const QString file = QDir(acting_.grabFolder)
                             .filePath(QStringLiteral("%1-%2-%3.png")
                                           .arg(acting_.grabPrefix)
                                           .arg(grabs_.size() + 1, 2, 10, QLatin1Char('0'))
                                           .arg(subject));
    if (picture.save(file))
        grabs_ << file;
}

bool DemoScreenDriver::tapNamed() {
    if (acting_.taps.isEmpty())
        return false;
    // "name=text" types the text into the field of that name.
    const QString entry = acting_.taps.front();
    const QString name = entry.section(u'=', 0, 0);
    QWidget* control = controlNamed(topController(window_), window_, name);
    if (!control || (reach_ && !reach_(control)))
        return false;
    acting_.taps.removeFirst();
    if (entry.contains(u'=')) {
        auto* field = qobject_cast<QLineEdit*>(control);
        if (!field)
            return false;
        const QString text = entry.section(u'=', 1);
        std::fprintf(stderr, "zorv-demo: %s: typed \"%s\" into %s\n",
                     qPrintable(screenName(topController(window_))), qPrintable(text),
                     qPrintable(name));
        field->setFocus();
        QTest::keyClicks(field, text);
        settledLooks_ = 0;
    } else {
        return act(control, QStringLiteral("tapped ") + name);
    }
    return true;
}

bool DemoScreenDriver::cooperate() {
    ViewController* top = topController(window_);
    if (auto* alert = qobject_cast<AlertController*>(top)) {
        if (QWidget* button = goingOnButton(alert); button && !done_.contains(button))
            return act(button, pressedText(button));
        return false;
    }
    for (const CooperativeAct& rule : kActs) {
        QWidget* control = controlNamed(top, window_, QString::fromLatin1(rule.objectName));
        if (control && !done_.contains(control) && rule.wanted(top, control))
            return act(control, rule.says ? QString::fromLatin1(rule.says) : pressedText(control));
    }
    return false;
}

bool DemoScreenDriver::act(QWidget* control, const QString& what) {
    if (reach_ && !reach_(control)) {
        if (!refused_.contains(control)) {
            refused_.append(control);
            std::fprintf(stderr, "zorv-demo: %s: cannot reach %s\n",
                         qPrintable(screenName(topController(window_))),
                         qPrintable(control->objectName()));
        }
        return false;
    }
    std::fprintf(stderr, "zorv-demo: %s: %s\n", qPrintable(screenName(topController(window_))),
                 qPrintable(what));
    done_.append(control);
    settledLooks_ = 0;
    if (qobject_cast<TouchDrawingView*>(control))
        drawStroke(control);
    else
        QTest::mouseClick(control, Qt::LeftButton);
    return true;
}

} // namespace zorv::demo
