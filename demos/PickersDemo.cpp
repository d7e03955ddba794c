// SPDX-License-Identifier: Apache-2.0
// The pickers on a bare window, for a look by eye: the model picker, the
// length and tonnage menus and the change-mobile dialog, each wired the way
// the vehicle editor wires it. Not installed; run it with a display.

#include "editor/FormCarType.h"
#include "editor/FormMobile.h"
#include "frame/CompanionEdit.h"
#include "frame/Platform.h"
#include "service/Cars.h"
#include "tests/editor/MenuHost.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    SetupFonts();

    // Another vehicle already carries 13800000002, for the dialog to refuse.
    auto other = std::make_unique<Halvek::TCar>();
    other->plate_number = "京A00002";
    other->locate_number = "13800000002";
    core.store.insert(std::move(other));

    MenuHost host;
    host.setWindowTitle(u"pickers"_s);
    host.resize(300, 170);
    auto* txt_model = new TCompanionEdit(&host);
    txt_model->setGeometry(10, 90, 120, 22);
    txt_model->setReadOnly(true);
    auto* btn_model = new QPushButton(u"选择"_s, &host);
    btn_model->setGeometry(140, 90, 50, 22);
    auto* txt_mobile = new QLineEdit(u"13800000001"_s, &host);
    txt_mobile->setGeometry(10, 130, 120, 22);
    txt_mobile->setReadOnly(true);
    auto* btn_mobile = new QPushButton(u"修改"_s, &host);
    btn_mobile->setGeometry(140, 130, 50, 22);

    QObject::connect(btn_model, &QPushButton::clicked, &host, [&] {
        TFormCarType picker(&host);
        if (picker.showCarType(TCarType{txt_model->text(), txt_model->companion()}) == mrOk) {
            const TCarType chosen = picker.getCarType();
            txt_model->setTexts(chosen.names, chosen.codes);
        }
    });
    QObject::connect(btn_mobile, &QPushButton::clicked, &host, [&] {
        TFormMobile dialog(core.store, &host);
        if (dialog.showMobile(txt_mobile->text()) == mrOk) {
            txt_mobile->setText(dialog.txt_newmobile->text());
        }
    });

    host.show();
    return QApplication::exec();
}
