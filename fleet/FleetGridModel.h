// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "vehicle/CarFields.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Negative, zero or positive as the text a sorts before, equal to or after
// b in Chinese collation whatever the system's language, ignoring case
// (pinyin order for Chinese). Digits compare as text, so "10" sorts before "9" and
// the "yyyy-mm-dd hh:nn:ss" times sort in time order.
int CompareCells(const QString& a, const QString& b);

namespace Halvek {
class TFleetStore;
}

// The rows of the fleet grid. A row is a handle to a vehicle of the fleet
// store (its index in the fleet as the model last saw it), never a copy of its
// texts: a search refill or a sort is a new list of indexes and one reset,
// whatever the size of the fleet. The texts are made when a cell is painted.
//
// Sorting works on collation keys made once per column for the whole fleet
// and kept as each vehicle's place in that column's order, until the
// vehicles change (the store's version, or a vehicle rewritten through the
// model).
//
// The handles stay safe: a vehicle that was replaced, removed or reloaded is
// noticed through the store's version before any vehicle is read, and the
// rows follow (a gone vehicle leaves a blank row, never a dangling one). The
// store changes only on this thread (requests return their answers and the
// fleet operations apply them here), so the grid paints from the records
// even while a request runs.
class TFleetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns are the first vehicle fields, in their order.
    static constexpr int kColumns = static_cast<int>(Zentra::kGridFieldCount);
    static constexpr int kLocationColumn = static_cast<int>(Zentra::CarField::location);
    static constexpr int kStatusColumn = static_cast<int>(Zentra::CarField::status);
    // data() for this role: the cell's place (0, 1, ...) in its column's
    // ascending order, equal texts sharing one; the display text is the
    // DisplayRole. Building it costs a pass over the whole fleet once.
    static constexpr int kSortKeyRole = Qt::UserRole + 1;
    using Row = std::array<QString, kColumns>;

    static const QColor kRegisteredBackground; // #FEE8CD
    static const QColor kLocationText;         // #FF0000
    // A place outside the vehicle's expected flow: purple, not red.
    static const QColor kOutsideFlowText;

    // Follows every change of `store`: a located or replaced vehicle's row is
    // painted again, the rows of removed vehicles leave the grid.
    explicit TFleetGridModel(const Halvek::TFleetStore& store, QObject* parent = nullptr);
    ~TFleetGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text of one column of a vehicle as the grid shows it.
    static QString CellText(const Halvek::TCar& car, int column);
    // The text a cell of this vehicle shows now: CellText, or the location
    // text that stands in for the record's ("定位失败").
    QString shownText(const Halvek::TCar& car, int column) const;
    // The eight texts of a vehicle's row.
    static Row RowOf(const Halvek::TCar& car);

    // Takes the vehicles of the store as the fleet and shows them all in
    // stored order (one reset).
    void setFleet();
    // Shows these vehicles of the fleet in this order (one reset); none
    // leaves one blank row. Made for the store's filter.
    void showVehicles(const std::vector<const Halvek::TCar*>& cars);
    // Puts the rows in stored order, keeping which vehicles are shown.
    void showStoredOrder();
    // Orders the rows by a column; rows with equal texts keep stored order.
    void sortRows(int column, bool descending);
    // Orders fleet indexes by a column (the routine behind sortRows).
    void Quicksort(std::vector<int>& indexes, int column, bool descending) const;

    // A vehicle just added to the store, in a new row above the others.
    void insertRowAtTop(const Halvek::TCar& car);
    // Row `row` now shows `car` (a vehicle of the store).
    void setRowVehicle(int row, const Halvek::TCar& car);
    // The last row showing this plate, or -1.
    int lastRowOfPlate(const QString& plate) const;
    void removeRowAt(int row);
    // Leaves a single blank row, as the grid shows before a fill.
    void resetToBlankRow();

    // A text shown in the location column of a row in place of the
    // vehicle's ("正在定位中...." while a locate waits). It follows the
    // vehicle through sorts; the row's next rewrite from the record (refill,
    // stored order, refreshData) drops it.
    void setLocationText(int row, const QString& text);
    void clearLocationText(int row);
    // The one place for what a locate shows in a row: "正在定位中...." while
    // it waits, then the record's new position, or the last one kept with
    // the failure's mark and reason. A locate that was stopped before its
    // answer shows the record as it was.
    void showLocating(int row);
    void showLocateOutcome(int row, const Halvek::THalvekResult& result);
    // A locate of the row's vehicle failed: the last known position and its
    // time stay, marked (kFailedMark before it), and the tooltip says why.
    // Cleared by a locate that succeeds.
    void setLocateFailure(int row, const QString& reason);
    void clearLocateFailure(int row);
    QString locateFailure(int row) const;
    static const QString kFailedMark;
    // The location cell's tooltip: why the last locate failed, else, for a
    // place outside the vehicle's expected flow, kOutsideFlowNote and the
    // flow; empty otherwise.
    QString locationNote(int row) const;
    static const QString kOutsideFlowNote;

    QString cell(int row, int column) const;
    Row rowTexts(int row) const;
    // The vehicle of a row; nullptr for a blank row.
    const Halvek::TCar* vehicleAt(int row) const;
    // The fleet the rows show.
    const Halvek::TFleetStore& store() const { return m_store; }
    // Bytes kept for the order of one sorted column.
    std::size_t orderBytes(int column) const;

private:
    struct ColumnOrder {
        std::vector<int> ascending; // fleet indexes, by (text, stored order)
        std::vector<int> group;     // per fleet index: its text's place in the order
    };

    void syncWithFleet() const;
    void followStore();
    // Sets (text) or takes away (nullptr) a row's mark in the location
    // column: a stand-in text or a failure.
    void markLocation(QHash<const Halvek::TCar*, QString>& marks, int row, const QString* text);
    const ColumnOrder& order(int column) const;
    int fleetIndexOf(const Halvek::TCar* car) const;
    void forgetOrders() const;
    void applyOrder(std::vector<int> rows);

    const Halvek::TFleetStore& m_store;
    int m_listener = 0;
    // What the rows refer to: the store's vehicles as last seen, and when.
    mutable std::vector<const Halvek::TCar*> m_fleet;
    mutable std::uint64_t m_version = 0;
    // Fleet indexes, -1 for a blank row.
    mutable std::vector<int> m_rows;
    mutable std::array<ColumnOrder, kColumns> m_orders;
    QHash<const Halvek::TCar*, QString> m_locationTexts;
    QHash<const Halvek::TCar*, QString> m_locateFailures;
};
