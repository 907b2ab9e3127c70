#pragma once

// The three ways a host takes back the window it handed to the library, and
// what the host can see of its own widgets meanwhile.
#include "platform/ui/HostedWindow.h"
#include "zorv/ZorvHandler.h"

#include <QApplication>
#include <QWidget>
#include <memory>

namespace zorv::test {

enum class Way { HandedBack, OtherHandedOver, Destroyed };

inline const char* nameOf(Way way) {
    switch (way) {
    case Way::HandedBack:
        return "HandedBack";
    case Way::OtherHandedOver:
        return "OtherHandedOver";
    case Way::Destroyed:
        return "Destroyed";
    }
    return "?";
}

inline constexpr Way kWays[] = {Way::HandedBack, Way::OtherHandedOver, Way::Destroyed};

// What the host can see of a widget of its own.
struct WidgetState {
    QWidget* parent = nullptr;
    QRect geometry;
    bool visible = false;
    bool operator==(const WidgetState&) const = default;
};

inline WidgetState stateOf(const QWidget& w) {
    return {w.parentWidget(), w.geometry(), w.isVisible()};
}

// The host's own top-level widget, shown.
inline std::unique_ptr<QWidget> makeTill(const char* name, QRect geometry) {
    auto till = std::make_unique<QWidget>();
    till->setObjectName(QString::fromLatin1(name));
    till->setGeometry(geometry);
    till->show();
    return till;
}

// The library's windows: none shows, and none the host took back lingers.
inline bool noLibraryWindowLeft() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* hosted = qobject_cast<HostedWindow*>(w))
            if (hosted->isVisible() || !hosted->host())
                return false;
    return true;
}

// Takes the window back the given way: hands `till` back, hands over
// `other` instead, or destroys `till`.
inline void takeWindowBack(Way way, std::unique_ptr<QWidget>& till, QWidget& other) {
    switch (way) {
    case Way::HandedBack:
        ZorvHandler::setHostWindow(nullptr);
        break;
    case Way::OtherHandedOver:
        ZorvHandler::setHostWindow(&other);
        break;
    case Way::Destroyed:
        till.reset();
        break;
    }
}

} // namespace zorv::test
