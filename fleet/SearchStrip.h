// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/QuickFilters.h"
#include "vehicle/CarFields.h"

#include <QFrame>
#include <QPointer>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TCompanionEdit;
class TFleetGridModel;
class TFormCarType;
class TFormKey;

// The fleet window's search strip (pan_Search): the quick filters (service
// state, last locate, the province of the flow), a field choice, the search
// box with its aids (the plate keyboard for plates, the model picker for
// models) and "清除". Every change refills the grid with the vehicles that
// pass the filters and whose chosen field contains the text, at once.
class TSearchStrip : public QFrame {
    Q_OBJECT
public:
    TSearchStrip(TFleetGridModel* model, QTableView* grid, QWidget* parent);

    // The long-lived model picker and plate keyboard the search uses.
    void setAids(TFormCarType* carType, TFormKey* key);

    // "车辆搜索": shows the strip with the focus in the box, or hides it.
    void btn_searchClick();
    // The box gains the focus: the aid of the chosen field opens.
    void txt_searchEnter();
    // The box loses the focus: its aid closes.
    void txt_searchExit();
    // A click in the box opens or closes the aid of the chosen field.
    void txt_searchClick();
    // The text changed: the grid shows the vehicles that match.
    void txt_searchChange();
    // Another field was chosen: the search runs again.
    void cb_searchSelect();
    // "清除": empties the box and sets every filter back to all vehicles.
    void clearClick();
    // The fleet was loaded again: the grid shows what the box asks for.
    void searchAgain();
    // Hidden, empty and every filter off, as for a new login.
    void reset();
    // The settings section of the user logged in: the quick filters they set
    // are kept there, and come back at their next login.
    void setSettingsSection(const QString& section) { m_section = section; }
    // The quick filters as the user left them; a strip with one set is
    // shown, and the grid narrowed by them.
    void restoreFilters();
    // How many vehicles the search and the filters let through; -1 while
    // the box is empty, no filter is set and the grid shows the whole fleet.
    long long matchCount() const { return m_matches; }

    // When set, the next click on the search box is ignored: it is the click
    // that gave the box the focus and opened an aid.
    bool SearchClickGuard = false;

signals:
    // The grid was refilled by the search (or shows the whole fleet again).
    void searched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Empties the box and turns every filter off, refilling the grid once.
    void clearAll();
    // The field the search looks in; none for "全部".
    std::optional<Zentra::CarField> searchField() const;
    Halvek::TQuickFilters quickFilters() const;
    void saveFilters() const;
    // Shows the shared model picker; on OK the box takes the chosen names
    // (which runs the search) and their codes. True on OK.
    bool runModelPicker();
    void placePlateKeyboard();
    void showNoMatch(bool none);
    void placeNoMatch();

    TFleetGridModel* m_model;
    QTableView* m_grid;
    const QObject* m_gridViewport;
    QComboBox* cb_search = nullptr;
    QComboBox* cb_service = nullptr;
    QComboBox* cb_located = nullptr;
    QComboBox* cb_province = nullptr;
    TCompanionEdit* txt_search = nullptr;
    QPushButton* btn_clear = nullptr;
    // Said over the grid when the search finds nothing.
    QLabel* m_noMatch = nullptr;
    long long m_matches = -1;
    QString m_section;
    QPointer<TFormCarType> m_carType;
    QPointer<TFormKey> m_key;
};
