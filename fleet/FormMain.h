#pragma once

#include "frame/FormBase.h"
#include "vehicle/CarFields.h"

#include <QPointer>
#include <QString>

#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class QTimer;
class TCompanionEdit;
class TFleetGridModel;
class TFormCarType;
class TFormKey;
class TGridHeader;
class TStatusBar;

namespace Halvek {
struct TCar;
}

// The main working window: the whole fleet in one grid, the status bar with
// the fleet totals and a clock, the page buttons and the refresh. Closing it
// (after a confirmation) ends the program.
class TFormMain : public TFormBase {
    Q_OBJECT
public:
    static constexpr int kDesignWidths[8] = {140, 267, 159, 144, 225, 168, 107, 119};
    // Widths above this in the settings file are not taken.
    static constexpr int kMaxColumnWidth = 10000;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Loads the fleet and fills the grid and the status bar; runs once the
    // window is on the screen after being shown, and again on a refresh. Returns true when the whole
    // fleet arrived; a failed load has been reported with ShowError.
    bool FormShow();
    // Writes one vehicle into grid row `row` (1-based data row).
    void addCar(int row, Halvek::TCar& car);
    // After the editor saved a vehicle: plate empty inserts it at the top,
    // otherwise the (last) row showing that plate is rewritten.
    void refreshData(const QString& plate, Halvek::TCar& car);
    // Status panels 0 to 2 from the fleet as the client now holds it.
    void updateFleetFigures();
    // The long-lived model picker and plate keyboard the search uses; they
    // belong to whoever created the windows.
    void setSearchAids(TFormCarType* carType, TFormKey* key);
    TFormCarType* FormCarType() const;
    TFormKey* FormKey() const;

    void btn_refreshClick();
    void btn_firstClick();
    void btn_preClick();
    void btn_nextClick();
    void btn_lastClick();
    void Timer1Timer();
    void i_carClick();

    // The actions on one vehicle. Each works on the grid's current row (the
    // one the user sees highlighted) and does nothing without a vehicle
    // there; every request goes through the request runner.
    void btn_newClick();
    void btn_editClick();
    // A double click on data row ARow (1-based): the vehicle's details.
    void gridDblClickCell(int ARow, int ACol);
    void btn_locateClick();
    void N7Click();
    void N6Click();
    void N3Click();
    void i_halvekClick();
    // "系统设置": the rows the grid shows to a file, and a file's vehicles
    // into the fleet through the import window.
    void exportFleetClick();
    void importCarsClick();
    // Writes the rows the grid shows (search and order as on screen) to
    // `path`; the message the user is shown.
    QString exportGridRows(const QString& path);
    // Reads and checks the file, shows the import window over this one and
    // puts the vehicles it saved on top of the grid.
    void importFile(const QString& path);
    // The pop-up menu at a point of the screen, for the current row.
    void showPopupMenu(const QPoint& global);

    void LoadColumnWidths();
    void SaveColumnWidth(int column, int width);
    // The column under a position of the header as it is on screen, or -1
    // right of the last column.
    int ColumnAt(int x) const;

    // Header sorting: a release on the header of `column` (-1 right of the
    // last column) cycles it through ascending, descending and stored order.
    void gridHeaderSort(int column);
    // Orders the data rows by a column; equal texts keep stored order.
    void Sortgrid(int column, bool descending = false);
    // 0 none, 1 ascending, 2 descending; at most one is set. The last two
    // are never reached (no column there) but keep the design's ten.
    int SortMarks[10] = {};
    static constexpr int kSortNone = 0;
    static constexpr int kSortAscending = 1;
    static constexpr int kSortDescending = 2;

    // The search strip.
    void btn_searchClick();
    void txt_searchEnter();
    void txt_searchExit();
    void txt_searchClick();
    void txt_searchChange();
    void cb_searchSelect();
    void AdvGlowButton1Click();
    // When set, the next click on the search box is ignored: it is the click
    // that gave the box the focus and opened an aid.
    bool SearchClickGuard = false;

    // The selected data row (1-based) and its plate; 0 and empty when no
    // vehicle row is selected.
    int SelectedRow() const;
    QString SelectedPlate() const;

    TFleetGridModel* gridModel() const { return m_model; }
    QTableView* grid = nullptr;
    TGridHeader* gridHeader = nullptr;
    TStatusBar* statusBar = nullptr;
    QFrame* pan_Search = nullptr;
    QComboBox* cb_search = nullptr;
    TCompanionEdit* txt_search = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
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
    QMenu* PopupMenu1 = nullptr;
    QAction* N7 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N4 = nullptr;
    QAction* N3 = nullptr;

signals:
    // A release on the header that did not end a column resize; the sorting
    // of the grid acts on it. column is -1 right of the last column.
    void headerReleased(int column);
    // A click on the portal tab.
    void portalTabClicked();
    // FormShow has filled the grid; whole is false when the load failed.
    void fleetLoaded(bool whole);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildActions();
    void openEditor(const QString& title, int mode, Halvek::TCar* car);
    void pressPageKey(int key, int times);
    void gridMouseUp(int x, int y);
    void buildSearchStrip();
    // Shows the shared model picker; on OK the box takes the chosen names
    // (which runs the search) and their codes. True on OK.
    bool runModelPicker();
    void placePlateKeyboard();
    // The field the search looks in; none for "全部".
    std::optional<Zentra::CarField> searchField() const;

    TFleetGridModel* m_model = nullptr;
    QPointer<TFormCarType> m_carType;
    QPointer<TFormKey> m_key;
    // Set while the user drags a column border; the release that ends the
    // drag saves the width instead of sorting.
    bool m_columnSized = false;
    int m_sizedColumn = -1;
    bool m_headerPressed = false;
};
