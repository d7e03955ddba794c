// SPDX-License-Identifier: Apache-2.0
#include "fleet/VehicleActions.h"

#include "editor/FormInput.h"
#include "editor/Locate.h"
#include "fleet/BatchActions.h"
#include "fleet/ExchangeActions.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/WatchActions.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "history/HistoryWindows.h"
#include "protocol/Wire.h"
#include "service/BatchRequests.h"
#include "service/FleetOperations.h"
#include "service/Portal.h"
#include "service/VehicleRequests.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How far each further editor opens from the centred one.
constexpr int kEditorStep = 32;

// A key sequence as the menus and tooltips show it.
QString Shown(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

} // namespace

TVehicleActions::TVehicleActions(TFormMain* form) : QObject(form), m_form(form), m_batch(new TBatchActions(form)) {
    buildMenu();
    buildShortcuts();
}

void TVehicleActions::buildMenu() {
    // The pop-up menu, in its order. Its items act on the current row; a
    // right click first makes the row under the pointer current.
    m_rowMenu = new QMenu(m_form);
    m_rowMenu->setObjectName(u"rowMenu"_s);
    m_authoriseItem = m_rowMenu->addAction(u"开通车辆定位(&N)"_s, this, &TVehicleActions::authoriseSelected);
    m_locateItem = m_rowMenu->addAction(u"定位(&P)"_s, this, &TVehicleActions::btn_locateClick);
    m_historyItem = m_rowMenu->addAction(u"历史轨迹(&S)"_s, this, &TVehicleActions::showHistory);
    m_rowMenu->addAction(u"定位记录(&R)"_s, this,
                         [this] { m_form->watch()->showVehicleLog(ToStd(m_form->SelectedPlate())); });
    m_editItem = m_rowMenu->addAction(u"修改车辆(&E)"_s, this, &TVehicleActions::btn_editClick);
    m_deleteItem = m_rowMenu->addAction(u"删除车辆(&D)"_s, this, &TVehicleActions::deleteSelected);
    m_rowMenu->addSeparator();
    m_exportItem =
        m_rowMenu->addAction(u"导出所选(&X)..."_s, this, [this] { m_form->exchange()->exportSelectedClick(); });
}

void TVehicleActions::buildShortcuts() {
    QTableView* grid = m_form->grid();
    const TFleetButtons& buttons = m_form->buttons();
    // Shortcuts users of a fleet grid expect. Those of the menu's items are
    // shown beside them; none skips a confirmation.
    const struct {
        QAction* action;
        QKeySequence keys;
        Qt::ShortcutContext context;
    } menuKeys[] = {
        {m_locateItem, QKeySequence(Qt::CTRL | Qt::Key_L), Qt::WindowShortcut},
        {m_editItem, QKeySequence(Qt::Key_F2), Qt::WindowShortcut},
        // Delete only in the grid: in the search box it deletes text.
        {m_deleteItem, QKeySequence(Qt::Key_Delete), Qt::WidgetWithChildrenShortcut},
    };
    for (const auto& key : menuKeys) {
        key.action->setShortcut(key.keys);
        key.action->setShortcutContext(key.context);
        key.action->setShortcutVisibleInContextMenu(true);
        (key.context == Qt::WindowShortcut ? static_cast<QWidget*>(m_form) : grid)->addAction(key.action);
    }
    const struct {
        QPushButton* button;
        QKeySequence keys;
        std::function<void()> handler; // none where a menu item has the keys
    } buttonKeys[] = {
        {buttons.btn_refresh, QKeySequence(Qt::Key_F5), [this] { m_form->btn_refreshClick(); }},
        {buttons.btn_new, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { btn_newClick(); }},
        {buttons.btn_edit, QKeySequence(Qt::Key_F2), nullptr},
        {buttons.btn_locate, QKeySequence(Qt::CTRL | Qt::Key_L), nullptr},
        {buttons.btn_search, QKeySequence(Qt::CTRL | Qt::Key_F), [this] { m_form->btn_searchClick(); }},
    };
    for (const auto& key : buttonKeys) {
        key.button->setToolTip(key.button->text() + u" ("_s + Shown(key.keys) + u")"_s);
        if (key.handler) {
            auto* shortcut = new QShortcut(key.keys, m_form);
            connect(shortcut, &QShortcut::activated, this, key.handler);
        }
    }
    connect(buttons.btn_new, &QPushButton::clicked, this, &TVehicleActions::btn_newClick);
    connect(buttons.btn_edit, &QPushButton::clicked, this, &TVehicleActions::btn_editClick);
    connect(buttons.btn_locate, &QPushButton::clicked, this, &TVehicleActions::btn_locateClick);

    // Return on a row shows the vehicle, like a double click.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* view = new QShortcut(QKeySequence(key), grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(view, &QShortcut::activated, this, [this] {
            if (const int row = m_form->SelectedRow(); row > 0) {
                gridDblClickCell(row, 0);
            }
        });
    }
    connect(grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { gridDblClickCell(index.row() + 1, index.column()); });
    // The menu from the mouse (on the row under the pointer), the Menu key
    // or Shift+F10 (at the current row).
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        const QModelIndex under = grid->indexAt(at);
        // A click on a selected row keeps the selection it belongs to, as
        // in any list; elsewhere that row alone becomes the selection.
        if (under.isValid() && grid->selectionModel()->isRowSelected(under.row())) {
            grid->selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
        } else if (under.isValid()) {
            grid->setCurrentIndex(under);
        }
        showRowMenu(grid->viewport()->mapToGlobal(at));
    });
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this, grid] {
        const QRect cell = grid->visualRect(grid->currentIndex());
        showRowMenu(grid->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0)));
    });
}

void TVehicleActions::showRowMenu(const QPoint& global) {
    m_rowMenu->popup(global);
}

void TVehicleActions::openEditor(const QString& title, int mode, const Halvek::TCar* car) {
    // Owned by this window and above it; it deletes itself when closed.
    int open = 0;
    for (const TFormInput* other : m_form->findChildren<TFormInput*>(Qt::FindDirectChildrenOnly)) {
        open += other->isVisible() ? 1 : 0;
    }
    auto* editor = new TFormInput(m_form->fleet(), m_form);
    connect(editor, &TFormInput::saved, m_form, &TFormMain::refreshData);
    connect(editor, &TFormInput::saved, m_form, &TFormMain::updateFleetFigures);
    editor->showInput(title, mode, car);
    // Every editor opens centred: a second one steps down and right so
    // that the first still shows, within the screen.
    if (open > 0) {
        editor->move(TFormBase::KeepOnScreen(editor, editor->pos() + QPoint(kEditorStep, kEditorStep) * open));
    }
}

void TVehicleActions::btn_newClick() {
    openEditor(u"新增车辆"_s, Halvek::kModeAdd, nullptr);
}

void TVehicleActions::btn_editClick() {
    if (m_form->SelectedRow() == 0) {
        return;
    }
    if (const Halvek::TCar* car = m_form->gridModel()->vehicleAt(m_form->SelectedRow() - 1)) {
        openEditor(u"修改车辆"_s, Halvek::kModeEdit, car);
    }
}

void TVehicleActions::gridDblClickCell(int ARow, int /*ACol*/) {
    if (ARow <= 0 || ARow > m_form->gridModel()->rowCount()) {
        return;
    }
    if (const Halvek::TCar* car = m_form->gridModel()->vehicleAt(ARow - 1)) {
        openEditor(u"车辆资料"_s, Halvek::kModeView, car);
    }
}

void TVehicleActions::btn_locateClick() {
    if (m_batch->run(Halvek::BatchAction::locate)) {
        return; // several vehicles selected
    }
    const int row = m_form->SelectedRow();
    if (row == 0) {
        return;
    }
    TFleetGridModel* model = m_form->gridModel();
    const std::string plate = ToStd(m_form->SelectedPlate());
    const std::optional<Halvek::THalvekResult> located = ConfirmAndLocate(m_form, m_form->fleet(), plate, [&] {
        // Painted now, so it shows while the service locates.
        model->showLocating(row - 1);
        m_form->grid()->viewport()->repaint();
    });
    if (!located) {
        return;
    }
    const Halvek::THalvekResult& result = *located;
    model->showLocateOutcome(row - 1, result);
    if (!result.success) {
        ShowError(result);
    }
    if (result.code == Halvek::kNoBalanceCode) {
        m_form->readBalance(); // what the service holds, to show beside the refusal
    }
    m_form->updateFleetFigures();
}

void TVehicleActions::authoriseSelected() {
    if (m_batch->run(Halvek::BatchAction::authorise)) {
        return; // several vehicles selected
    }
    if (m_form->SelectedRow() == 0) {
        return;
    }
    const std::string plate = ToStd(m_form->SelectedPlate());
    const Halvek::THalvekResult result =
        RunRequest([&] { return m_form->fleet().authorise(plate); }, m_form, ChangeText());
    if (result.success) {
        ShowMsg(u"提示"_s, ToQ(Halvek::kAuthorisationSent));
    } else {
        ShowError(result);
    }
}

void TVehicleActions::showHistory() {
    if (m_form->SelectedRow() == 0) {
        return;
    }
    const QString plate = m_form->SelectedPlate();
    openWebWindow(Halvek::PortalUrl(m_form->fleet().session().token(), Halvek::Wire::kTrackPage, ToStd(plate)),
                  u"车辆历史轨迹 - "_s + plate, u"无法打开车辆历史轨迹窗口"_s);
}

void TVehicleActions::openWebWindow(const std::string& url, const QString& title, const QString& failed) {
    // Each request opens a window of its own in the history helper, which
    // the fleet window ends when it goes. The address carries the login
    // token, so it goes to the helper on its input and nowhere else: not on
    // a command line, not into another browser's history.
    auto* windows = m_form->findChild<THistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
    if (windows == nullptr) {
        windows = new THistoryWindows(m_form);
    }
    // Centred over the main window, as the client's own windows are.
    std::optional<QPoint> centre;
    if (TFormBase::MainWindow() != nullptr) {
        centre = TFormBase::MainWindow()->frameGeometry().center();
    }
    if (!windows->open(ToQ(url), title, centre)) {
        ShowMsg(u"提示"_s, failed);
    }
}

void TVehicleActions::deleteSelected() {
    if (m_batch->run(Halvek::BatchAction::remove)) {
        return; // several vehicles selected
    }
    const int row = m_form->SelectedRow();
    if (row == 0) {
        return;
    }
    const std::string plate = ToStd(m_form->SelectedPlate());
    if (ShowConfirm(u"删除提示"_s, ToQ(Halvek::DeleteQuestion({plate}))) != mrOk) {
        return;
    }
    const Halvek::TFleetOperations& fleet = m_form->fleet();
    const Halvek::THalvekResult result = RunRequest([&] { return fleet.remove(plate); }, m_form, ChangeText());
    // The vehicle's row leaves the grid with it.
    fleet.applyRemove(plate, result);
    if (!result.success) {
        ShowError(result);
        return;
    }
    m_form->updateFleetFigures();
}

void TVehicleActions::i_halvekClick() {
    openWebWindow(Halvek::PortalUrl(m_form->fleet().session().token(), "", ""), u"企业门户"_s,
                  u"无法打开企业门户窗口"_s);
}
