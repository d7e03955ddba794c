/*
 * Holds the fleet grid as a Qt table model: a vector of rows, each a fixed array of eight texts,
 * read by views through data() and headerData(). Colours come from roles worked out from those
 * texts: a row whose status cell equals kRegistered gets kRegisteredBackground on every cell, and
 * the location column gets kLocationText. RowOf turns a car record into a row and writes two
 * fields back into that record. Each mutator wraps its change in the matching begin/end or layout
 * signals. The constructor, setRows and removeRowAt keep at least one row, so an empty fleet shows
 * one blank row.
 */
#include "fleet/FleetModel.h"

#include "editor/Catalogue.h"
#include "frame/Text.h"
#include "service/Cars.h"

namespace {

// Indexed by column; the array has kColumns entries, which is why headerData checks against the
// same bound.
const QString kHeaders[TFleetGridModel::kColumns] = {
    QStringLiteral("车牌号码"), QStringLiteral("车辆信息"), QStringLiteral("司机信息"), QStringLiteral("随车手机"),
    QStringLiteral("当前位置"), QStringLiteral("定位时间"), QStringLiteral("期望流向"), QStringLiteral("服务状态"),
};

const QString kRegistered = QStringLiteral("已注册");

} // namespace

const QColor TFleetGridModel::kRegisteredBackground{0xFE, 0xE8, 0xCD};
const QColor TFleetGridModel::kLocationText{0xFF, 0x00, 0x00};

TFleetGridModel::TFleetGridModel(QObject* parent) : QAbstractTableModel(parent) {
    // Starts with the single blank row that setRows and removeRowAt also keep.
    m_rows.emplace_back();
}

int TFleetGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root has rows under it.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TFleetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TFleetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row[static_cast<std::size_t>(index.column())];
    case Qt::BackgroundRole:
        // The background is chosen per row from the status cell, so a car with locate_status "1"
        // colours all eight of its cells.
        if (row[kStatusColumn] == kRegistered) {
            return kRegisteredBackground;
        }
        return {};
    case Qt::ForegroundRole:
        // The foreground depends only on the column, so blank rows get it too.
        if (index.column() == kLocationColumn) {
            return kLocationText;
        }
        return {};
    default:
        return {};
    }
}

QVariant TFleetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns) {
        return kHeaders[section];
    }
    return {};
}

TFleetGridModel::Row TFleetGridModel::RowOf(Halvek::TCar& car) {
    // Model names joined by ",". A code without a name still adds its comma
    // once the text has begun; existing users search on these texts.
    std::string info;
    // Example: codes whose names are "A", "" and "C" give "A,,C"; an empty first name leaves info
    // empty, so the next name gets no leading comma.
    for (const std::string* code : {&car.model_1, &car.model_2, &car.model_3, &car.model_4}) {
        if (code->empty()) {
            continue;
        }
        if (!info.empty()) {
            info += ',';
        }
        info += Zentra::modelName(*code);
    }
    // Writes back into the caller's record, which is why car is taken by non-const reference.
    car.vehicle_info = info;
    if (car.expected_flow.empty()) {
        car.expected_flow = "全国";
    }
    // Any locate_status other than "1", empty included, gives the unregistered text, which data()
    // does not colour.
    return Row{toQ(car.plate_number),  toQ(car.vehicle_info),
               toQ(car.driver_name),   toQ(car.locate_number),
               toQ(car.location),      toQ(car.located_time),
               toQ(car.expected_flow), car.locate_status == "1" ? kRegistered : QStringLiteral("未注册")};
}

void TFleetGridModel::setRows(std::vector<Row> rows) {
    // A reset instead of per-row inserts: views drop their indexes and repaint once.
    beginResetModel();
    m_rows = std::move(rows);
    if (m_rows.empty()) {
        m_rows.emplace_back(); // the grid always keeps one data row
    }
    endResetModel();
}

void TFleetGridModel::appendRow(Row row) {
    // Appends after the current last row, so after a reset the blank row stays first.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void TFleetGridModel::insertRowAtTop(Row row) {
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), std::move(row));
    endInsertRows();
}

void TFleetGridModel::setRow(int row, Row texts) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)] = std::move(texts);
    // Covers the whole row because a change to the status cell changes every cell's background.
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void TFleetGridModel::removeRowAt(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    // Blanking keeps the one-row rule; the empty status no longer matches kRegistered, so the
    // background goes too.
    if (rowCount() == 1) {
        setRow(0, Row{}); // the last row is blanked, never removed
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TFleetGridModel::resetToBlankRow() {
    setRows({});
}

void TFleetGridModel::reorder(const std::vector<int>& order) {
    // order[i] is the old row number placed at i; for example, {2,0,1} moves row 2 to the top.
    if (order.size() != m_rows.size()) {
        return;
    }
    emit layoutAboutToBeChanged();
    std::vector<Row> reordered;
    reordered.reserve(m_rows.size());
    for (int from : order) {
        reordered.push_back(std::move(m_rows[static_cast<std::size_t>(from)]));
    }
    m_rows = std::move(reordered);
    emit layoutChanged();
}

QString TFleetGridModel::cell(int row, int column) const {
    // Out-of-range row or column gives an empty string.
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) {
        return {};
    }
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}
