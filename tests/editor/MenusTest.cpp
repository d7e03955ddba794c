// SPDX-License-Identifier: Apache-2.0
#include "editor/ValueMenu.h"
#include "frame/Text.h"
#include "tests/editor/MenuHost.h"
#include "vehicle/Catalogue.h"

#include <QCursor>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {

TEST(ValueMenuTest, EveryItemReadsExactlyItsValue) {
    const std::array<std::string_view, 3> odd{"A&B", "&", "300吨以下"};
    const struct {
        const char* what;
        TValueMenu* menu;
        std::span<const std::string_view> values;
        std::size_t count;
    } menus[] = {
        {"lengths", TValueMenu::Lengths(nullptr), Zentra::LengthValues(), 50},
        {"tonnages", TValueMenu::Tonnages(nullptr), Zentra::TonnageValues(), 49},
        {"texts with an ampersand", new TValueMenu(odd, nullptr), odd, 3},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.what);
        const QList<QAction*> items = m.menu->actions();
        ASSERT_EQ(static_cast<std::size_t>(items.size()), m.count);
        for (std::size_t i = 0; i < m.count; ++i) {
            const QString value = ToQ(m.values[i]);
            const QAction* item = items[static_cast<qsizetype>(i)];
            // As shown (the menu drops accelerator marks), with no
            // accelerator, and handed on unchanged.
            EXPECT_EQ(item->iconText(), value);
            EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty()) << value.toStdString();
            EXPECT_EQ(TValueMenu::value(item), value);
        }
        delete m.menu;
    }
}

TEST(ValueMenuTest, PopsUpAtItsButtonBelowOrAboveWhereTheScreenEnds) {
    const std::array<std::string_view, 3> values{"4", "4.2", "4.3"};
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* button = new QPushButton(u"选择"_s, &window);
    button->setGeometry(20, 30, 50, 22);
    TValueMenu menu(values, &window);
    window.show();

    // A click: the pointer is on the button, and no item is chosen for it.
    QCursor::setPos(button->mapToGlobal(QPoint(12, 7)));
    menu.popUpFor(button);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(menu.activeAction(), nullptr);
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());

    // The keyboard: the pointer is elsewhere, and the first item is ready.
    QCursor::setPos(window.mapToGlobal(QPoint(150, 80)));
    menu.popUpFor(button);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(menu.activeAction(), menu.actions().front());
    menu.hide();

    // At the foot of the screen it opens above the button, its foot on the
    // button's top, as a combo box does.
    const QRect screen = window.screen()->availableGeometry();
    window.move(100, screen.bottom() + 1 - window.height());
    QCursor::setPos(button->mapToGlobal(QPoint(12, 7)));
    menu.popUpFor(button);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.geometry().bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(menu.x(), button->mapToGlobal(QPoint(0, 0)).x());
    menu.hide();
}

TEST(ValueMenuTest, ChoosingAnItemFillsTheFieldAndDismissingChangesNothing) {
    MenuHost host;
    host.move(100, 100);
    host.show();
    QCursor::setPos(0, 0);

    // From the keyboard: Space on the button, two steps down, Return.
    host.btn_length->setFocus();
    QTest::keyClick(host.btn_length, Qt::Key_Space);
    ASSERT_TRUE(host.MenuLength->isVisible());
    QTest::keyClick(host.MenuLength, Qt::Key_Down);
    QTest::keyClick(host.MenuLength, Qt::Key_Down);
    QTest::keyClick(host.MenuLength, Qt::Key_Return);
    EXPECT_FALSE(host.MenuLength->isVisible());
    EXPECT_EQ(host.txt_length->text(), u"4.3"_s);

    // With the mouse, on the last tonnage.
    QCursor::setPos(host.btn_tonnage->mapToGlobal(host.btn_tonnage->rect().center()));
    QTest::mouseClick(host.btn_tonnage, Qt::LeftButton);
    ASSERT_TRUE(host.MenuTonnage->isVisible());
    QAction* last = host.MenuTonnage->actions().back();
    const QPoint onLast = host.MenuTonnage->actionGeometry(last).center();
    QTest::mouseMove(host.MenuTonnage, onLast);
    QTest::mouseClick(host.MenuTonnage, Qt::LeftButton, {}, onLast);
    EXPECT_EQ(host.txt_tonnage->text(), u"2000吨以上"_s);

    // Dismissed, even with an item active: both fields stay.
    for (TValueMenu* menu : {host.MenuLength, host.MenuTonnage}) {
        menu->popUpFor(host.btn_length);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }
    EXPECT_EQ(host.txt_length->text(), u"4.3"_s);
    EXPECT_EQ(host.txt_tonnage->text(), u"2000吨以上"_s);
}

} // namespace
