// The tests' reach check refuses every tap no finger could make, and a
// window keeps what it presents over a root set after it.
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zorv;

namespace {

// Each row of the table alters a fresh window holding one button, then a single parameterized test
// asks why the button can't be reached, tries a tap and compares both answers with the click
// count. A row's arrange step runs once the window is shown, and the function it hands back is
// called before the results are checked. The last test puts the same two reach questions to an
// alert's button after the window's root has been replaced.
struct Scene {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);
    int taps = 0;
    Scene() {
        window.resize(300, 300);
        button->setGeometry(100, 100, 80, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++taps; });
        window.show();
    }
};

struct ReachCase {
    const char* name;
    // Puts something between the finger and the button; returns what undoes it.
    std::function<std::function<void()>(Scene&)> arrange;
    // A fragment of the refusal; null: the tap lands.
    const char* refusal;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.name;
}

const ReachCase kReach[] = {
    {"nothing_over_it",
     [](Scene&) {
         return [] {
         };
     },
     nullptr},
    {"its_own_label_over_it",
     [](Scene& s) {
         // A plain QWidget ignores mouse presses, so Qt hands them to its parent, here the button.
         auto* inside = new QWidget(s.button);
         inside->setGeometry(s.button->rect());
         inside->show();
         return [] {
         };
     },
     nullptr},
    {"a_sibling_over_its_centre",
     [](Scene& s) {
         auto* cover = new QWidget(&s.window);
         cover->setObjectName(QStringLiteral("cover"));
         // The button spans 100 to 180 across and 100 to 140 down, so its centre is near (140,
         // 120). This cover hides 130 to 150 by 110 to 130: the edges stay clear, yet the tap is
         // refused.
         cover->setGeometry(130, 110, 20, 20);
         cover->show();
         return [] {
         };
     },
     "\"cover\" <"},
    {"a_sibling_that_lets_input_through",
     [](Scene& s) {
         auto* glass = new QWidget(&s.window);
         glass->setGeometry(s.window.rect());
         glass->setAttribute(Qt::WA_TransparentForMouseEvents);
         glass->show();
         return [] {
         };
     },
     nullptr},
    {"disabled",
     [](Scene& s) {
         s.window.setEnabled(false);
         return [] {
         };
     },
     "disabled"},
    {"hidden",
     [](Scene& s) {
         s.button->hide();
         return [] {
         };
     },
     "not shown"},
    {"input_held",
     [](Scene&) {
         // The hold is on the shared Application and outlives the Scene, so the undo must balance
         // it or later tests would start with input held.
         Application::shared().beginIgnoringInteractionEvents();
         return [] {
             Application::shared().endIgnoringInteractionEvents();
         };
     },
     "holds input"},
    {"an_owned_window_over_it",
     [](Scene& s) {
         auto* owned = new QWidget(&s.window, Qt::Tool);
         // Qt::Tool makes this child a top-level window, placed in screen coordinates, hence the
         // mapping.
         owned->setGeometry(QRect(s.button->mapToGlobal(QPoint(0, 0)), s.button->size()));
         owned->show();
         return [] {
         };
     },
     "owned window"},
    {"an_owned_window_beside_it",
     [](Scene& s) {
         auto* owned = new QWidget(&s.window, Qt::Tool);
         owned->setGeometry(QRect(s.window.mapToGlobal(QPoint(0, 250)), QSize(40, 40)));
         owned->show();
         return [] {
         };
     },
     nullptr},
    {"a_window_modal_to_it",
     [](Scene& s) {
         auto* modal = new QWidget(&s.window, Qt::Window);
         modal->setWindowModality(Qt::WindowModal);
         // Kept clear of the button, so that modality and not overlap causes the refusal.
         modal->setGeometry(QRect(s.window.mapToGlobal(QPoint(0, 250)), QSize(40, 40)));
         modal->show();
         return [] {
         };
     },
     "modal window"},
    {"an_application_modal_window",
     [](Scene&) {
         // With no parent, the widget lives only through this pointer; the returned lambda's copy
         // keeps it open until the undo has run.
         auto modal = std::make_shared<QWidget>();
         modal->setWindowModality(Qt::ApplicationModal);
         modal->setGeometry(500, 500, 40, 40);
         modal->show();
         return [modal] {
             modal->hide();
         };
     },
     "modal window"},
};

class Reach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Reach, TapsLandOnlyWhereAFingerCan) {
    const ReachCase& c = GetParam();
    Scene scene;
    const std::function<void()> undo = c.arrange(scene);
    test::drainEvents();
    // Read before the tap and the undo, while the obstacle is still in place.
    const QString why = test::whyUnreachable(scene.button);
    const bool tapped = test::tryTap(scene.button);
    undo();
    if (!c.refusal) {
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_TRUE(tapped);
        EXPECT_EQ(scene.taps, 1);
    } else {
        EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << why.toStdString();
        EXPECT_FALSE(tapped);
        EXPECT_EQ(scene.taps, 0) << "a refused tap reached the button";
    }
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Reach, ::testing::ValuesIn(kReach),
                         [](const auto& info) { return std::string(info.param.name); });

// An alert presented while a new root's first scene loads comes from the
// root still in the window; once the new root takes the window, the alert
// must still be what a finger reaches.
TEST(WindowRoot, WhatWasPresentedBeforeANewRootStaysOnTop) {
    Animator::setInstant(true);
    Window window;
    window.show();
    auto outgoing = std::make_shared<ViewController>();
    window.setRootViewController(outgoing);
    auto alert =
        AlertController::make(QString("Title"), QString("Message"), AlertControllerStyle::Alert);
    bool handled = false;
    alert->addAction({"OK", AlertActionStyle::Default, [&] {
                          handled = true;
                      }});
    outgoing->presentViewController(alert, false);
    auto incoming = std::make_shared<ViewController>();
    window.setRootViewController(incoming);
    ASSERT_EQ(alert->buttons().size(), 1);
    // A null QString equals an empty one, so this means no reason was given.
    EXPECT_EQ(test::whyUnreachable(alert->buttons().front()), QString());
    EXPECT_TRUE(test::tryTap(alert->buttons().front()));
    EXPECT_TRUE(test::runUntil([&] { return handled; }));
    Animator::setInstant(false);
}

} // namespace
