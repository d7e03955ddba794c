// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMenu>
#include <QString>

#include <span>
#include <string_view>

class QAction;

// A pop-up menu of fixed values: the vehicle lengths or the tonnages. An
// item's caption is exactly its value, with no accelerator mark, and
// choosing it hands that value on unchanged, so the field it fills holds
// what the vehicle record stores ("300吨以下" and "2000吨以上" included).
class TValueMenu : public QMenu {
    Q_OBJECT
public:
    TValueMenu(std::span<const std::string_view> values, QWidget* parent);

    // The 50 lengths and the 49 tonnages of the catalogue, in their order.
    static TValueMenu* Lengths(QWidget* parent);
    static TValueMenu* Tonnages(QWidget* parent);

    // Pops the menu up at its button and returns at once; a chosen item
    // arrives through triggered(QAction*). It opens below the button, or
    // above it when the screen has no room below, as a combo box does.
    // Opened from the keyboard (the pointer is not on the button), its
    // first item is active, so the arrows and Return choose at once.
    void popUpFor(const QWidget* button);

    // The value an item stands for, exactly as its caption reads.
    static QString value(const QAction* item);
};
