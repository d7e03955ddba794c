// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "editor/ValueMenu.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <span>
#include <string_view>

// The length and tonnage rows of the vehicle editor on a bare window, wired
// the way the editor wires them: read-only fields that only the menus fill.
class MenuHost : public QWidget {
public:
    // Builds a 300x90 window with two rows, length on top and tonnage below. Each row is a
    // read-only field with a "选择" button to its right. One value menu is made per row. The buttons
    // only pop their menus up, and each menu's triggered signal writes the chosen item into its
    // own row's field, so the menus are the only way text reaches these fields.
    explicit MenuHost(QWidget* parent = nullptr) : QWidget(parent) {
        resize(300, 90);
        txt_length = new QLineEdit(this);
        txt_length->setGeometry(10, 10, 120, 22);
        btn_length = new QPushButton(QStringLiteral("选择"), this);
        btn_length->setGeometry(140, 10, 50, 22);
        txt_tonnage = new QLineEdit(this);
        txt_tonnage->setGeometry(10, 50, 120, 22);
        btn_tonnage = new QPushButton(QStringLiteral("选择"), this);
        btn_tonnage->setGeometry(140, 50, 50, 22);
        txt_length->setReadOnly(true);
        txt_tonnage->setReadOnly(true);

        // Both menus are built before the connects below, because those connects need the menu
        // pointers to exist.
        MenuLength = TValueMenu::Lengths(this);
        MenuTonnage = TValueMenu::Tonnages(this);
        connect(btn_length, &QPushButton::clicked, this, &MenuHost::btn_lengthClick);
        connect(btn_tonnage, &QPushButton::clicked, this, &MenuHost::btn_tonnageClick);
        connect(MenuLength, &QMenu::triggered, this, &MenuHost::MenuLengthClick);
        connect(MenuTonnage, &QMenu::triggered, this, &MenuHost::MenuTonnageClick);
    }

    // popUpFor positions the menu against the button it is given. The menu tests check that it
    // opens under the button's bottom edge, or above the button near the foot of the screen.
    void btn_lengthClick() { MenuLength->popUpFor(btn_length); }
    void btn_tonnageClick() { MenuTonnage->popUpFor(btn_tonnage); }
    // The field gets TValueMenu::value(item) rather than the action's text. The menu tests check
    // that this is the listed value unchanged, ampersands included.
    void MenuLengthClick(QAction* item) { txt_length->setText(TValueMenu::value(item)); }
    void MenuTonnageClick(QAction* item) { txt_tonnage->setText(TValueMenu::value(item)); }

    QLineEdit* txt_length = nullptr;
    QLineEdit* txt_tonnage = nullptr;
    QPushButton* btn_length = nullptr;
    QPushButton* btn_tonnage = nullptr;
    TValueMenu* MenuLength = nullptr;
    TValueMenu* MenuTonnage = nullptr;
};
