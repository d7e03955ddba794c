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
class TFleetGridModel;
class TFormCarType;
class TFormKey;
class TGridHeader;
class TGridSorting;
class TSearchStrip;
class TStatusBar;
class TVehicleActions;

namespace Halvek {
struct TCar;
struct TCars;
} // namespace Halvek

// The main working window: the whole fleet in one grid, the status bar with
// the fleet totals and a clock, the page buttons and the refresh. Closing it
// (after a confirmation) ends the program. Its parts: the grid's sorting and
// column widths (TGridSorting), the search strip (TSearchStrip) and the
// actions on a vehicle with their menu and shortcuts (TVehicleActions).
class TFormMain : public TFormBase {
    Q_OBJECT
public:
    static constexpr int kDesignWidths[8] = {140, 267, 159, 144, 225, 168, 107, 119};

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Loads the fleet and fills the grid and the status bar; runs once the
    // window is on the screen after being shown, and again on a refresh.
    // Returns true when the whole fleet arrived; a failed load has been
    // reported with ShowError.
    bool FormShow();
    // Writes one vehicle into grid row `row` (1-based data row).
    void addCar(int row, Halvek::TCar& car);
    // After the editor saved a vehicle: plate empty inserts it at the top,
    // otherwise the (last) row showing that plate is rewritten.
    void refreshData(const QString& plate, Halvek::TCar& car);
    // Status panels 0 to 3 and the balance from the fleet and the account
    // as the client now holds them.
    void updateFleetFigures();
    // The long-lived model picker and plate keyboard the search uses; they
    // belong to whoever created the windows.
    void setSearchAids(TFormCarType* carType, TFormKey* key);

    // "信息更新": loads the whole fleet again.
    void btn_refreshClick();
    // "首页", "上一页", "下一页", "末页": the grid's first row, a screenful
    // up, a screenful down, the last row, each brought into view.
    void btn_firstClick();
    void btn_preClick();
    void btn_nextClick();
    void btn_lastClick();
    // The clock of the status bar, every second.
    void Timer1Timer();
    // The fleet tab: the grid and its buttons.
    void i_carClick();
    // "车辆搜索": shows or hides the search strip.
    void btn_searchClick();

    // "退出登录": after a confirmation, closes every window the fleet window
    // opened, forgets the account and its fleet, hides and says loggedOut,
    // so another account can log in without a restart.
    void logoutClick();

    // "系统设置": the rows the grid shows to a file, and a file's vehicles
    // into the fleet through the import window.
    void exportFleetClick();
    void importCarsClick();
    // A fleet that did not load whole is exported only when the user says
    // so; true to go on.
    bool partialExportAccepted();
    // Which vehicles an export writes: the rows the grid shows (search and
    // order as on screen), the whole fleet in stored order, or the selected
    // rows in grid order.
    enum class ExportRows { shown, wholeFleet, selected };
    // Writes them to `path`; the message the user is shown.
    QString exportGridRows(const QString& path, ExportRows rows = ExportRows::shown);
    // "导出所选": the selected rows to a file.
    void exportSelectedClick();
    // Reads and checks the file, shows the import window over this one and
    // puts the vehicles it saved on top of the grid.
    void importFile(const QString& path);

    // The selected data row (1-based) and its plate; 0 and empty when no
    // vehicle row is selected. With several rows selected this is still the
    // current row, the one the single-vehicle actions use.
    int SelectedRow() const;
    QString SelectedPlate() const;
    // The data rows (0-based) of the selection, in grid order; blank rows
    // left out.
    std::vector<int> SelectedRows() const;
    // Their plates, in the same order.
    std::vector<std::string> SelectedPlates() const;

    TFleetGridModel* gridModel() const { return m_model; }
    TVehicleActions* actions() const { return m_actions; }
    TGridSorting* sorting() const { return m_sorting; }

signals:
    // A click on the portal tab.
    void portalTabClicked();
    // FormShow has filled the grid; whole is false when the load failed.
    void fleetLoaded(bool whole);
    // The user logged out: the window is hidden and the account forgotten.
    void loggedOut();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The actions reach the grid and the buttons they serve.
    friend class TVehicleActions;
    friend class TBatchActions;

    void buildLayout();
    // Moves the view and the current row by `pages` screenfuls.
    void movePage(int pages);
    // "当前页:" for the page of the service's size that holds the current row.
    void showCurrentPage();
    // Panel 0: the fleet's total, and beside it what a search lets through;
    // then the current page.
    void showShownCount();
    // "已收到 N / M 辆": how much of a fleet that did not load whole arrived,
    // in the status bar and in the export's question alike.
    static QString receivedText(const Halvek::TCars& fleet);

    TFleetGridModel* m_model = nullptr;
    TGridSorting* m_sorting = nullptr;
    TSearchStrip* m_search = nullptr;
    TVehicleActions* m_actions = nullptr;
    QTableView* grid = nullptr;
    TGridHeader* gridHeader = nullptr;
    TStatusBar* statusBar = nullptr;
    QFrame* AdvPanel5 = nullptr;
    QLabel* i_car = nullptr;
    QLabel* i_halvek = nullptr;
    QMenuBar* AdvToolBar1 = nullptr;
    QPushButton* btn_first = nullptr;
    QPushButton* btn_pre = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* btn_last = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_new = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_locate = nullptr;
    QPushButton* btn_search = nullptr;
    QTimer* Timer1 = nullptr;
};
