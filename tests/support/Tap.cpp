/*
 * Decides whether a finger could reach a control at this moment, and clicks it only if so. tap and
 * tryTap share one loop, which asks whyUnreachable afresh before each click; they differ only in
 * whether a refusal fails the running test. reachableControl picks a control by name with the same
 * answer.
 */
#include "support/Tap.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace zorv::test {

namespace {

// `owner` is `window` or one of the windows it stands on.
bool owns(const QWidget* owner, const QWidget* window) {
    // The climb starts at `window` itself, so a window owns itself, and parentWidget() crosses
    // window borders, so a dialog is owned by the window it was opened over.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

QString nameOf(const QWidget* w) {
    if (!w)
        return QStringLiteral("nothing");
    const QString name = w->objectName();
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()),
             name.isEmpty() ? QStringLiteral("(no name)") : name);
}

// The chain of widgets from `w` up, for a reader of a refusal.
QString chainOf(const QWidget* w) {
    QStringList names;
    for (const QWidget* p = w; p; p = p->parentWidget())
        names << nameOf(p);
    return names.join(QStringLiteral(" < "));
}

bool tapChecked(QWidget* control, int times, bool failOnRefusal) {
    // A click may delete the control. The guard is then null, and with `times` 3 the second round
    // refuses with "it is gone" after one click. The name is taken now because it could not be
    // read later.
    QPointer<QWidget> guard(control);
    const QString name = nameOf(control);
    for (int i = 0; i < times; ++i) {
        const QString why = guard ? whyUnreachable(guard) : QStringLiteral("it is gone");
        if (!why.isEmpty()) {
            std::fprintf(stderr, "tap refused: %s: %s\n", qPrintable(name), qPrintable(why));
            if (failOnRefusal)
                ADD_FAILURE() << "no finger can tap " << name.toStdString() << ": "
                              << why.toStdString();
            return false;
        }
        QTest::mouseClick(guard, Qt::LeftButton, {}, guard->rect().center());
    }
    return true;
}

} // namespace

QString whyUnreachable(const QWidget* control) {
    if (!control)
        return QStringLiteral("there is no such control");
    if (!control->isVisible())
        return QStringLiteral("it is not shown");
    if (!control->isEnabled())
        return QStringLiteral("it is disabled");
    if (Application::shared().isIgnoringInteractionEvents())
        return QStringLiteral("the library holds input back");
    QWidget* top = control->window();
    const QPoint centre = control->mapToGlobal(control->rect().center());
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible())
            continue;
        if (owns(top, other) && other->frameGeometry().contains(centre))
            return QStringLiteral("the owned window %1 lies over it").arg(nameOf(other));
        // An application-modal window spares only itself and the windows standing on it: a popup
        // opened from the dialog can be tapped, the main window under it cannot. A window-modal
        // one blocks just the windows it stands on.
        const bool blocks =
            (other->windowModality() == Qt::ApplicationModal && !owns(other, top)) ||
            (other->windowModality() == Qt::WindowModal && owns(top, other));
        if (blocks)
            return QStringLiteral("the modal window %1 blocks its window").arg(nameOf(other));
    }
    if (!top->rect().contains(top->mapFromGlobal(centre)))
        return QStringLiteral("its centre lies outside its window");
    const QWidget* hit = top->childAt(top->mapFromGlobal(centre));
    // childAt() finds no child on a window's bare surface, so the window itself takes the tap
    // there.
    if (!hit)
        hit = top;
    // A child counts as the control, so a label filling a button does not cover it.
    if (hit != control && !control->isAncestorOf(hit))
        return QStringLiteral("%1 is on top at its centre").arg(chainOf(hit));
    return {};
}

bool tap(QWidget* control, int times) {
    return tapChecked(control, times, true);
}

bool tryTap(QWidget* control, int times) {
    return tapChecked(control, times, false);
}

QWidget* reachableControl(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // Several widgets may share the name, so the search goes on past those a finger cannot
        // reach.
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (reachable(w))
                return w;
    }
    return nullptr;
}

} // namespace zorv::test
