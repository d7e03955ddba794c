// The fleet window's actions on one vehicle: add, edit, view, locate,
// authorise locating, delete, history track, and the portal tab, with their
// pop-up menu and keyboard shortcuts.
#include "editor/FormInput.h"
#include "fleet/FleetModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "history/HistoryWindows.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "service/VehicleRequests.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::string Account() {
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    return company != nullptr ? company->register_contact_number : std::string();
}

// A key sequence as the menus and tooltips show it.
QString Shown(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

} // namespace

void TFormMain::buildActions() {
    // The pop-up menu, in its order. Its items act on the current row; a
    // right click first makes the row under the pointer current.
    PopupMenu1 = new QMenu(this);
    N7 = PopupMenu1->addAction(u"开通车辆定位(&N)"_s, this, &TFormMain::N7Click);
    N5 = PopupMenu1->addAction(u"定位(&P)"_s, this, &TFormMain::btn_locateClick);
    N6 = PopupMenu1->addAction(u"历史轨迹(&S)"_s, this, &TFormMain::N6Click);
    N4 = PopupMenu1->addAction(u"修改车辆(&E)"_s, this, &TFormMain::btn_editClick);
    N3 = PopupMenu1->addAction(u"删除车辆(&D)"_s, this, &TFormMain::N3Click);

    // Shortcuts users of a fleet grid expect. Those of the menu's items are
    // shown beside them; none skips a confirmation.
    const struct {
        QAction* action;
        QKeySequence keys;
        Qt::ShortcutContext context;
    } menuKeys[] = {
        {N5, QKeySequence(Qt::CTRL | Qt::Key_L), Qt::WindowShortcut},
        {N4, QKeySequence(Qt::Key_F2), Qt::WindowShortcut},
        // Delete only in the grid: in the search box it deletes text.
        {N3, QKeySequence(Qt::Key_Delete), Qt::WidgetWithChildrenShortcut},
    };
    for (const auto& key : menuKeys) {
        key.action->setShortcut(key.keys);
        key.action->setShortcutContext(key.context);
        key.action->setShortcutVisibleInContextMenu(true);
        (key.context == Qt::WindowShortcut ? static_cast<QWidget*>(this) : grid)->addAction(key.action);
    }
    const struct {
        QPushButton* button;
        QKeySequence keys;
        void (TFormMain::*handler)();
    } buttonKeys[] = {
        {btn_refresh, QKeySequence(Qt::Key_F5), &TFormMain::btn_refreshClick},
        {btn_new, QKeySequence(Qt::CTRL | Qt::Key_N), &TFormMain::btn_newClick},
        {btn_edit, QKeySequence(Qt::Key_F2), nullptr},
        {btn_locate, QKeySequence(Qt::CTRL | Qt::Key_L), nullptr},
        {btn_search, QKeySequence(Qt::CTRL | Qt::Key_F), &TFormMain::btn_searchClick},
    };
    for (const auto& key : buttonKeys) {
        key.button->setToolTip(key.button->text() + u" ("_s + Shown(key.keys) + u")"_s);
        if (key.handler != nullptr) {
            auto* shortcut = new QShortcut(key.keys, this);
            connect(shortcut, &QShortcut::activated, this, key.handler);
        }
    }
    connect(btn_new, &QPushButton::clicked, this, &TFormMain::btn_newClick);
    connect(btn_edit, &QPushButton::clicked, this, &TFormMain::btn_editClick);
    connect(btn_locate, &QPushButton::clicked, this, &TFormMain::btn_locateClick);

    // Return on a row shows the vehicle, like a double click.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* view = new QShortcut(QKeySequence(key), grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(view, &QShortcut::activated, this, [this] {
            if (const int row = SelectedRow(); row > 0) {
                gridDblClickCell(row, 0);
            }
        });
    }
    connect(grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { gridDblClickCell(index.row() + 1, index.column()); });
    // The menu from the mouse (on the row under the pointer), the Menu key
    // or Shift+F10 (at the current row).
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex under = grid->indexAt(at);
        if (under.isValid()) {
            grid->setCurrentIndex(under);
        }
        showPopupMenu(grid->viewport()->mapToGlobal(at));
    });
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect cell = grid->visualRect(grid->currentIndex());
        showPopupMenu(grid->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0)));
    });
}

void TFormMain::showPopupMenu(const QPoint& global) {
    PopupMenu1->popup(global);
}

void TFormMain::openEditor(const QString& title, int mode, Halvek::TCar* car) {
    // Owned by this window and above it; it deletes itself when closed.
    auto* editor = new TFormInput(this);
    connect(editor, &TFormInput::saved, this, &TFormMain::refreshData);
    connect(editor, &TFormInput::saved, this, &TFormMain::updateFleetFigures);
    editor->showInput(title, mode, car);
}

void TFormMain::btn_newClick() {
    openEditor(u"新增车辆"_s, Halvek::kModeAdd, nullptr);
}

void TFormMain::btn_editClick() {
    if (SelectedRow() == 0) {
        return;
    }
    if (Halvek::TCar* car = Halvek::FindCar(toStd(SelectedPlate()))) {
        openEditor(u"修改车辆"_s, Halvek::kModeEdit, car);
    }
}

void TFormMain::gridDblClickCell(int ARow, int /*ACol*/) {
    if (ARow <= 0 || ARow > gridModel()->rowCount()) {
        return;
    }
    const QString plate = gridModel()->cell(ARow - 1, 0);
    if (plate.isEmpty()) {
        return;
    }
    if (Halvek::TCar* car = Halvek::FindCar(toStd(plate))) {
        openEditor(u"车辆资料"_s, Halvek::kModeView, car);
    }
}

void TFormMain::btn_locateClick() {
    const int row = SelectedRow();
    if (row == 0) {
        return;
    }
    const std::string plate = toStd(SelectedPlate());
    if (ShowConfirm(u"定位提示"_s, u"使用该功能,将从你的帐户中扣除0.2元!"_s) != mrOk) {
        return;
    }
    // Painted now, so it shows while the service locates.
    gridModel()->setLocationText(row - 1, u"正在定位中...."_s);
    grid->viewport()->repaint();
    const std::string account = Account();
    const Halvek::THalvekResult result = RunRequest([&] { return Halvek::LocateCar(account, plate); }, this);
    if (result.success) {
        // The record holds the new location and the time of this locate.
        gridModel()->clearLocationText(row - 1);
    } else {
        gridModel()->setLocationText(row - 1, u"定位失败"_s);
        ShowError(result);
    }
    updateFleetFigures();
}

void TFormMain::N7Click() {
    if (SelectedRow() == 0) {
        return;
    }
    const std::string plate = toStd(SelectedPlate());
    const std::string account = Account();
    const Halvek::THalvekResult result = RunRequest([&] { return Halvek::OpenLocate(account, plate); }, this);
    if (result.success) {
        ShowMsg(u"提示"_s, u"定位授权短信已发送,同意请回复Y"_s);
    } else {
        ShowError(result);
    }
}

void TFormMain::N6Click() {
    if (SelectedRow() == 0) {
        return;
    }
    // Each request opens a window of its own in the history helper, which
    // this window ends when it goes.
    auto* windows = findChild<THistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
    if (windows == nullptr) {
        windows = new THistoryWindows(this);
    }
    // Centred over the main window, as the client's own windows are.
    std::optional<QPoint> centre;
    if (MainWindow() != nullptr) {
        centre = MainWindow()->frameGeometry().center();
    }
    if (!windows->open(toQ(Halvek::PortalUrl("cars_orbit_view", toStd(SelectedPlate()))), centre)) {
        ShowMsg(u"提示"_s, u"无法打开车辆历史轨迹窗口"_s);
    }
}

void TFormMain::N3Click() {
    const int row = SelectedRow();
    if (row == 0) {
        return;
    }
    const QString shownPlate = SelectedPlate();
    if (ShowConfirm(u"删除提示"_s, u"是否删除 ["_s + shownPlate + u"] 的车辆数据?"_s) != mrOk) {
        return;
    }
    const std::string plate = toStd(shownPlate);
    const std::string account = Account();
    const Halvek::THalvekResult result = RunRequest([&] { return Halvek::DeleteCar(account, plate); }, this);
    if (!result.success) {
        ShowError(result);
        return;
    }
    Halvek::RemoveCar(plate);
    gridModel()->removeRowAt(row - 1);
    updateFleetFigures();
}

void TFormMain::i_halvekClick() {
    // A browser that does not start is not reported.
    OpenInBrowser(toQ(Halvek::PortalUrl("", "")));
}
