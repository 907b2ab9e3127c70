/*
 * Checks three small cell widgets: the separator inset that a flag and the width decide, the
 * notification a tap posts, and how tiles and rows look inside a scene. The inset test needs no
 * window, while the other two run on the fixture's scene and window. The last one saves a picture
 * for a person to look at and asserts little itself.
 */
#include "FrameworkFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Theme.h"
#include "scenes/framework/PpEmvAppliSelectCell.h"
#include "scenes/framework/PpSelectorItemWithCheckCell.h"
#include "scenes/framework/PpServiceTypeSelect.h"
#include "scenes/framework/UIImageExtension.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QGridLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::test;

TEST(EmvCell, SeparatorInsetFollowsTheFlagAtTheNextLayout) {
    PpEmvAppliSelectCell cell;
    cell.resize(320, 56);
    cell.setSeparatorErase(true);
    cell.layoutIfNeeded();
    // Half the width on each side, 320 / 2 = 160, leaves a separator of zero length. The setter
    // alone leaves the inset as it was, and the layout pass applies the flag.
    EXPECT_EQ(cell.separatorInset(), QMargins(160, 0, 160, 0));
    cell.setSeparatorErase(false); // reused for an application row
    EXPECT_EQ(cell.separatorInset(), QMargins(160, 0, 160, 0)) << "not before the layout pass";
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.separatorInset(), QMargins(15, 0, 0, 0));
    cell.setSeparatorErase(true);
    cell.resize(400, 56);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.separatorInset(), QMargins(200, 0, 200, 0)) << "from the current width";
}

TEST_F(FrameworkTest, ServiceTypeTapPostsOneNotificationWithItsButton) {
    QString error;
    auto cell = PpServiceTypeSelect::load(&error);
    ASSERT_NE(cell, nullptr) << error.toStdString();
    ASSERT_NE(cell->button(), nullptr);
    std::vector<QObject*> objects;
    NotificationObserver observer(
        PpServiceTypeSelect::tappedNotification, [&](const QString&, const QVariantMap& info) {
            objects.push_back(info.value(PpServiceTypeSelect::objectKey).value<Button*>());
        });
    cell->show();
    test::tap(cell->button());
    // Comparing the whole vector checks the count and the sender together: a second post or
    // another button would both fail.
    EXPECT_EQ(objects, (std::vector<QObject*>{cell->button()}));
}

TEST_F(FrameworkTest, SelectionScreensLookFinished) {
    // A service grid and a check list inside a scene, to look at.
    QWidget* content = root->view()->findChild<QWidget*>("content");
    ASSERT_NE(content, nullptr);
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    const QStringList services{"Credit card", "Contactless", "UnionPay", "Wallet"};
    std::vector<std::unique_ptr<PpServiceTypeSelect>> tiles;
    for (int i = 0; i < services.size(); ++i) {
        auto tile = PpServiceTypeSelect::load();
        ASSERT_NE(tile, nullptr);
        tile->button()->setText(services[i]);
        // Two columns filled row by row, so i = 3 lands in row 1, column 1. The grid becomes the
        // tile's Qt parent here while the unique_ptr still holds it, until the release at the end.
        gridLayout->addWidget(tile.get(), i / 2, i % 2);
        tiles.push_back(std::move(tile));
    }
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    const QStringList plans{"Lump sum", "3 instalments", "6 instalments"};
    std::vector<std::unique_ptr<PpSelectorItemWithCheckCell>> rows;
    for (int i = 0; i < plans.size(); ++i) {
        QString error;
        auto row = PpSelectorItemWithCheckCell::load(&error);
        ASSERT_NE(row, nullptr) << error.toStdString();
        row->languageName()->setText(plans[i]);
        // Only the second row passes true, which on the fixture's phone setting selects
        // "checkmark_non"; the others get "checkmark_small".
        row->checkMarkImage()->setPixmap(
            QPixmap::fromImage(UIImageExtension::checkmarkImage(i == 1)));
        listLayout->addWidget(row.get());
        rows.push_back(std::move(row));
    }
    auto* layout = static_cast<QVBoxLayout*>(content->layout());
    // Index 2 counts the grid just inserted at 1, so swapping these two lines would change the
    // order on screen.
    layout->insertWidget(1, grid);
    layout->insertWidget(2, list);
    root->view()->findChild<QWidget*>("amountCard")->hide();
    root->descriptionField->hide();
    drainEvents();
    grabToPng(window.get(), "selection");
    EXPECT_FALSE(rows[1]->checkMarkImage()->pixmap().isNull());
    for (auto& row : rows)
        row.release(); // owned by the scene's view now
    for (auto& tile : tiles)
        tile.release();
}
