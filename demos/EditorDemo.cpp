// The fleet window with its add and edit buttons and a double click on a row
// opening vehicle editors, wired the way the fleet window's actions will be,
// for a look by eye against a running halvek-server (ZENTRA_API_URL). Logs in
// as demo / demo123. Not installed.

#include "editor/FormInput.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/Text.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    SetupFonts();
    if (!Halvek::VerifyUser(Halvek::kVerifyUser, "demo", "demo123").success) {
        std::fprintf(stderr, "login as demo failed\n");
        return 1;
    }

    TFormMain main;
    auto openEditor = [&main](const QString& title, int mode, const Halvek::TCar* car) {
        auto* editor = new TFormInput(&main);
        QObject::connect(editor, &TFormInput::saved, &main, &TFormMain::refreshData);
        editor->showInput(title, mode, car);
    };
    QObject::connect(main.btn_new, &QPushButton::clicked, &main,
                     [&] { openEditor(u"新增车辆"_s, Halvek::kModeAdd, nullptr); });
    QObject::connect(main.btn_edit, &QPushButton::clicked, &main, [&] {
        if (const Halvek::TCar* car = Halvek::FindCar(toStd(main.SelectedPlate()))) {
            openEditor(u"修改车辆"_s, Halvek::kModeEdit, car);
        }
    });
    QObject::connect(main.grid, &QTableView::doubleClicked, &main, [&](const QModelIndex& index) {
        const QString plate = main.grid->model()->index(index.row(), 0).data().toString();
        if (const Halvek::TCar* car = Halvek::FindCar(toStd(plate))) {
            openEditor(u"车辆资料"_s, Halvek::kModeView, car);
        }
    });
    main.show();
    return QApplication::exec();
}
