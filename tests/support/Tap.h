#pragma once

#include <QString>

class QWidget;

namespace zorv::test {

// Why a finger could not reach `control` now; empty when it can. A finger
// lands on whatever is on top at the control's centre: the widget there in
// the window's own tree must be the control or a child of it, no modal
// window may block that window and no window it owns may lie over the point,
// and the control must be shown and enabled while the library takes input.
// QTest's clicks skip all of this (and QAbstractButton::click() even the
// library's input hold), so a test that taps a covered control sees what no
// person can bring about.
QString whyUnreachable(const QWidget* control);
inline bool reachable(const QWidget* control) {
    return whyUnreachable(control).isEmpty();
}

// Taps `control` at its centre as a finger would, `times` times in a row, each
// tap checked afresh. A tap a finger could not make is refused and logged and
// fails the running test; false then.
bool tap(QWidget* control, int times = 1);
// The same for a caller that expects a refusal now and then (a person trying
// whatever shows): a refused tap is logged and does not fail the test.
bool tryTap(QWidget* control, int times = 1);

// The shown control named `name` a finger reaches now, if any.
QWidget* reachableControl(const QString& name);

} // namespace zorv::test
