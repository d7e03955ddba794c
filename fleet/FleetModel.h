#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace Halvek {
struct TCar;
}

// The rows of the fleet grid: eight texts a row, nothing else. Every change
// the windows make to the grid (fill, append, insert at the top, remove,
// blank, reorder) is one model operation, so filling the whole fleet is one
// insertion and one repaint. Colours come from roles derived from the texts.
class TFleetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kLocationColumn = 4;
    static constexpr int kStatusColumn = 7;
    using Row = std::array<QString, kColumns>;

    static const QColor kRegisteredBackground; // #FEE8CD
    static const QColor kLocationText;         // #FF0000

    explicit TFleetGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row texts of one vehicle; also writes the record's vehicle_info,
    // and "全国" into an empty expected_flow, as the grid has always done.
    static Row RowOf(Halvek::TCar& car);

    // Replaces every row at once (one reset, one repaint).
    void setRows(std::vector<Row> rows);
    void appendRow(Row row = {});
    void insertRowAtTop(Row row = {});
    void setRow(int row, Row texts);
    void removeRowAt(int row);
    // Leaves a single blank row, as the grid shows before a fill.
    void resetToBlankRow();
    // Puts the rows into the order of `order` (a permutation of row numbers).
    void reorder(const std::vector<int>& order);

    QString cell(int row, int column) const;
    const Row& rowTexts(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

private:
    std::vector<Row> m_rows;
};
