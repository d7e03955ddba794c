// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"

#include <QString>

#include <string>
#include <vector>

class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;
class QTableView;
class QTimer;
class TExchangeActions;
class TWatchActions;
class TFleetGridModel;
class TFleetStatus;
class TFormCarType;
class TFormKey;
class TGridPager;
class TGridSorting;
class TSearchStrip;
class TVehicleActions;

namespace Halvek {
struct TCar;
class TFleetOperations;
} // namespace Halvek

// The buttons under the grid, which the window's parts connect to.
struct TFleetButtons {
    QPushButton* btn_first = nullptr;
    QPushButton* btn_pre = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* btn_last = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_new = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_locate = nullptr;
    QPushButton* btn_search = nullptr;
};

// The main working window: the whole fleet in one grid, the status bar with
// the fleet totals and a clock, the page buttons and the refresh. Closing it
// (after a confirmation) ends the program. It lays out its parts and wires
// them: the grid's sorting and column widths (TGridSorting), the paging
// (TGridPager), the search strip (TSearchStrip), the status bar
// (TFleetStatus), the actions on vehicles with their menu and shortcuts
// (TVehicleActions) and the files (TExchangeActions). Everything it shows
// of the fleet comes from the fleet operations it is handed, and every
// change of the fleet goes through them.
class TFormMain : public TFormBase {
    Q_OBJECT
public:
    explicit TFormMain(const Halvek::TFleetOperations& fleet, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Loads the fleet and fills the grid and the status bar; runs once the
    // window is on the screen after being shown, and again on a refresh.
    // Returns true when the whole fleet arrived; a failed load has been
    // reported with ShowError.
    bool FormShow();
    // After a vehicle was saved: plate empty inserts it at the top,
    // otherwise the (last) row showing that plate is rewritten. `car` is the
    // record the fleet holds.
    void refreshData(const QString& plate, const Halvek::TCar& car);
    // The status bar's fleet figures and account as the client now holds
    // them.
    void updateFleetFigures();
    // The long-lived model picker and plate keyboard the search uses; they
    // belong to whoever created the windows.
    void setSearchAids(TFormCarType* carType, TFormKey* key);

    // "信息更新": loads the whole fleet again.
    void btn_refreshClick();
    // The fleet tab: the grid and its buttons.
    void i_carClick();
    // "车辆搜索": shows or hides the search strip.
    void btn_searchClick();
    // "退出登录": after a confirmation, closes every window the fleet window
    // opened, forgets the account and its fleet, hides and says loggedOut,
    // so another account can log in without a restart.
    void logoutClick();
    // The balance as the service holds it now (a verification, so only when
    // it matters: a click on the balance, a batch that charged, "余额不足").
    // A password changed elsewhere is not tried again: the user is told and
    // taken to the login window. False when it could not be read.
    bool readBalance();

    // The selected data row (1-based) and its plate; 0 and empty when no
    // vehicle row is selected. With several rows selected this is still the
    // current row, the one the single-vehicle actions use.
    int SelectedRow() const;
    QString SelectedPlate() const;
    // The data rows (0-based) of the selection, in grid order; blank rows
    // left out.
    std::vector<int> SelectedRows() const;
    // Their vehicles and the vehicles' plates, in the same order.
    std::vector<const Halvek::TCar*> SelectedVehicles() const;
    std::vector<std::string> SelectedPlates() const;

    const Halvek::TFleetOperations& fleet() const { return m_fleet; }
    QTableView* grid() const { return m_grid; }
    const TFleetButtons& buttons() const { return m_buttons; }
    TFleetGridModel* gridModel() const { return m_model; }
    TVehicleActions* actions() const { return m_actions; }
    TGridSorting* sorting() const { return m_sorting; }
    TGridPager* pager() const { return m_pager; }
    TSearchStrip* search() const { return m_search; }
    TFleetStatus* status() const { return m_status; }
    TExchangeActions* exchange() const { return m_exchange; }
    TWatchActions* watch() const { return m_watch; }

signals:
    // A click on the portal tab.
    void portalTabClicked();
    // FormShow has filled the grid; whole is false when the load failed.
    void fleetLoaded(bool whole);
    // The user logged out: the window is hidden and the account forgotten.
    void loggedOut();
    // "帮助" in 系统设置: the user manual.
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildMenuStrip(QWidget* parent);
    QWidget* buildTabStrip(QWidget* parent);
    void buildGrid(QWidget* parent);
    QWidget* buildButtons(QWidget* parent);
    // Panel "总数": the fleet's total, and beside it what a search lets
    // through; then the current page.
    void showShownCount();
    void showCurrentPage();
    // Closes what the account opened, forgets it and its fleet, and goes
    // back to the login window.
    void endSession();

    const Halvek::TFleetOperations& m_fleet;
    TFleetGridModel* m_model = nullptr;
    TGridSorting* m_sorting = nullptr;
    TGridPager* m_pager = nullptr;
    TSearchStrip* m_search = nullptr;
    TFleetStatus* m_status = nullptr;
    TVehicleActions* m_actions = nullptr;
    TExchangeActions* m_exchange = nullptr;
    TWatchActions* m_watch = nullptr;
    // The user's kept sort was taken at their first load of this session;
    // a refresh keeps the sort as it stands.
    bool m_sortLoaded = false;
    QTableView* m_grid = nullptr;
    QFrame* m_pageButtons = nullptr;
    QLabel* i_car = nullptr;
    QLabel* i_halvek = nullptr;
    QMenuBar* m_menuBar = nullptr;
    TFleetButtons m_buttons;
    // Ticks the status bar's clock every second.
    QTimer* m_clock = nullptr;
};
