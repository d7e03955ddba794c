// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

#include <string>

class QAction;
class QMenu;
class QPoint;
class TBatchActions;
class TFormMain;

namespace Halvek {
struct TCar;
}

// The fleet window's actions on one vehicle: add, edit, view, locate,
// authorise locating, delete, the history track and the portal tab, with the
// row menu and the keyboard shortcuts of the window. Each
// action works on the grid's current row (the one the user sees highlighted)
// and does nothing without a vehicle there; with several rows selected,
// locate, authorise and delete work on the selection (TBatchActions).
// Every request goes through the request runner.
class TVehicleActions : public QObject {
    Q_OBJECT
public:
    explicit TVehicleActions(TFormMain* form);

    TBatchActions* batch() const { return m_batch; }

    // "新增车辆": an empty editor.
    void btn_newClick();
    // "修改车辆": the editor on the current vehicle.
    void btn_editClick();
    // A double click on data row ARow (1-based): the vehicle's details.
    void gridDblClickCell(int ARow, int ACol);
    // "车辆定位": locates the current vehicle after the charge is confirmed.
    void btn_locateClick();
    // "开通车辆定位": texts the vehicle's mobile the request to allow locating.
    void authoriseSelected();
    // "历史轨迹": the vehicle's history track in a window of its own.
    void showHistory();
    // "删除车辆": deletes the current vehicle after a confirmation.
    void deleteSelected();
    // The portal tab: the portal's start page in the client's own web
    // window.
    void i_halvekClick();
    // The row menu at a point of the screen, for the current row.
    void showRowMenu(const QPoint& global);

private:
    void buildMenu();
    void buildShortcuts();
    void openEditor(const QString& title, int mode, const Halvek::TCar* car);
    // A page of the portal in a web window of the history helper; `failed`
    // is said when none can open.
    void openWebWindow(const std::string& url, const QString& title, const QString& failed);

    TFormMain* m_form;
    // With several rows selected, locate, authorise and delete act on them.
    TBatchActions* m_batch;
    QMenu* m_rowMenu = nullptr;
    QAction* m_authoriseItem = nullptr;
    QAction* m_locateItem = nullptr;
    QAction* m_historyItem = nullptr;
    QAction* m_editItem = nullptr;
    QAction* m_deleteItem = nullptr;
    QAction* m_exportItem = nullptr;
};
