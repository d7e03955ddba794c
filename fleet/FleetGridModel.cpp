// SPDX-License-Identifier: Apache-2.0
#include "fleet/FleetGridModel.h"

#include "fleet/TextOrder.h"
#include "frame/Text.h"
#include "service/FleetStore.h"
#include "service/Prefetch.h"
#include "vehicle/CarFields.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Flow.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

using Halvek::TCar;
using namespace Qt::StringLiterals;

namespace {

const QString kRegistered = ToQ(Zentra::kRegistered);
constexpr int kBlank = -1;

} // namespace

int CompareCells(const QString& a, const QString& b) {
    return GridCollator().compare(a, b);
}

const QColor TFleetGridModel::kRegisteredBackground{0xFE, 0xE8, 0xCD};
const QColor TFleetGridModel::kLocationText{0xFF, 0x00, 0x00};
const QColor TFleetGridModel::kOutsideFlowText{0x80, 0x00, 0xC0};
const QString TFleetGridModel::kFailedMark = u"⚠ "_s;
const QString TFleetGridModel::kOutsideFlowNote = u"偏离流向: 期望流向 "_s;

TFleetGridModel::TFleetGridModel(const Halvek::TFleetStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {
    m_rows.push_back(kBlank);
    m_version = m_store.version();
    m_listener = m_store.listen([this] { followStore(); });
}

TFleetGridModel::~TFleetGridModel() {
    m_store.unlisten(m_listener);
}

void TFleetGridModel::followStore() {
    syncWithFleet();
    // The rows of vehicles that left the fleet leave the grid, a run of
    // neighbours at a time and bottom up, so the rows above keep their
    // places and the current row moves to the next vehicle. The grid always
    // keeps one row.
    int row = rowCount() - 1;
    while (row >= 0 && rowCount() > 1) {
        if (m_rows[static_cast<std::size_t>(row)] != kBlank) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && m_rows[static_cast<std::size_t>(first - 1)] == kBlank) {
            --first;
        }
        if (first == 0 && row == rowCount() - 1) {
            ++first; // every row went: one blank row stays
        }
        if (first <= row) {
            beginRemoveRows({}, first, row);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
            endRemoveRows();
        }
        row = first - 1;
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

int TFleetGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TFleetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString TFleetGridModel::CellText(const TCar& car, int column) {
    return ToQ(Zentra::FieldText(car, static_cast<Zentra::CarField>(column)));
}

TFleetGridModel::Row TFleetGridModel::RowOf(const TCar& car) {
    Row row;
    for (int c = 0; c < kColumns; ++c) {
        row[static_cast<std::size_t>(c)] = CellText(car, c);
    }
    return row;
}

QVariant TFleetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() != kLocationColumn) {
            return {};
        }
        // A place outside the vehicle's flow stands out from the others.
        const TCar* car = vehicleAt(index.row());
        const bool outside =
            car != nullptr && !car->location.empty() && Zentra::OutsideFlow(car->location, car->expected_flow);
        return QVariant(outside ? kOutsideFlowText : kLocationText);
    }
    if (role == Qt::ToolTipRole) {
        return index.column() == kLocationColumn ? QVariant(locationNote(index.row())) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != kSortKeyRole) {
        return {};
    }
    syncWithFleet();
    const int at = m_rows[static_cast<std::size_t>(index.row())];
    if (at == kBlank) {
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    const TCar& car = *m_fleet[static_cast<std::size_t>(at)];
    switch (role) {
    case Qt::BackgroundRole:
        return car.locate_status == "1" ? QVariant(kRegisteredBackground) : QVariant();
    case kSortKeyRole:
        return order(index.column()).group[static_cast<std::size_t>(at)];
    default:
        return shownText(car, index.column());
    }
}

QVariant TFleetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns) {
        return ToQ(Zentra::Caption(static_cast<Zentra::CarField>(section)));
    }
    return {};
}

void TFleetGridModel::syncWithFleet() const {
    const std::uint64_t version = m_store.version();
    if (version == m_version) {
        return;
    }
    m_version = version;
    forgetOrders();
    std::vector<const TCar*> now;
    if (const Halvek::TCars* current = m_store.cars(); current != nullptr && current->cars) {
        now.reserve(current->cars->size());
        for (const auto& car : *current->cars) {
            now.push_back(car.get());
        }
    }
    // Where each vehicle the rows refer to went. The changes between two
    // looks are nearly always one: a vehicle located (nothing moves), one
    // replaced in its place, one inserted at the front, one removed. Only the
    // pointers are compared: the old vehicles may no longer exist.
    const std::size_t before = m_fleet.size();
    const std::size_t after = now.size();
    std::vector<int> moved(before, kBlank);
    // Rows that refer to no vehicle (the blank row before a first load)
    // need no map of a whole new fleet.
    const bool handles = std::any_of(m_rows.begin(), m_rows.end(), [](int row) { return row != kBlank; });
    if (!handles) {
        // nothing to follow
    } else if (after == before) {
        std::iota(moved.begin(), moved.end(), 0);
    } else if (after == before + 1 && std::equal(now.begin() + 1, now.end(), m_fleet.begin())) {
        std::iota(moved.begin(), moved.end(), 1);
    } else {
        std::size_t k = 0;
        while (k < after && k < before && now[k] == m_fleet[k]) {
            ++k;
        }
        if (after + 1 == before && std::equal(now.begin() + static_cast<std::ptrdiff_t>(k), now.end(),
                                              m_fleet.begin() + static_cast<std::ptrdiff_t>(k) + 1)) {
            for (std::size_t i = 0; i < before; ++i) {
                moved[i] = i < k ? static_cast<int>(i) : i > k ? static_cast<int>(i) - 1 : kBlank;
            }
        } else {
            std::unordered_map<const TCar*, int> where;
            where.reserve(after);
            for (std::size_t i = 0; i < after; ++i) {
                where.emplace(now[i], static_cast<int>(i));
            }
            for (std::size_t i = 0; i < before; ++i) {
                const auto it = where.find(m_fleet[i]);
                moved[i] = it != where.end() ? it->second : kBlank;
            }
        }
    }
    for (int& row : m_rows) {
        if (row != kBlank) {
            row = moved[static_cast<std::size_t>(row)];
        }
    }
    m_fleet = std::move(now);
    // A location text of a vehicle that is gone must not reappear on a new
    // vehicle that happens to get its address.
    if (m_locationTexts.isEmpty() && m_locateFailures.isEmpty()) {
        return;
    }
    const std::unordered_set<const TCar*> alive(m_fleet.begin(), m_fleet.end());
    for (auto* marks : {&m_locationTexts, &m_locateFailures}) {
        auto& texts = const_cast<QHash<const TCar*, QString>&>(*marks);
        for (auto it = texts.begin(); it != texts.end();) {
            if (alive.count(it.key()) == 0) {
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void TFleetGridModel::forgetOrders() const {
    for (ColumnOrder& order : m_orders) {
        order = {};
    }
}

const TFleetGridModel::ColumnOrder& TFleetGridModel::order(int column) const {
    ColumnOrder& order = m_orders[static_cast<std::size_t>(column)];
    const std::size_t n = m_fleet.size();
    if (order.ascending.size() == n && order.group.size() == n) {
        return order;
    }
    // The texts as UTF-8, in place in the records; only a location shown
    // with a mark or a stand-in is made.
    std::vector<std::string_view> texts(n);
    std::vector<std::string> shown;
    const bool marked = column == kLocationColumn && (!m_locationTexts.isEmpty() || !m_locateFailures.isEmpty());
    if (marked) {
        shown.reserve(static_cast<std::size_t>(m_locationTexts.size() + m_locateFailures.size()));
    }
    const auto field = static_cast<Zentra::CarField>(column);
    for (std::size_t i = 0; i < n; ++i) {
        // The vehicles are heap objects of their own: each is asked for
        // well before it is read.
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < n) {
            Halvek::Prefetch(m_fleet[i + kAhead]);
        }
        const TCar& car = *m_fleet[i];
        if (marked && (m_locationTexts.contains(&car) || m_locateFailures.contains(&car))) {
            shown.push_back(ToStd(shownText(car, column)));
            texts[i] = shown.back();
        } else {
            texts[i] = Zentra::FieldText(car, field);
        }
    }
    TTextOrder made = OrderTexts(texts);
    order.ascending = std::move(made.ascending);
    order.group = std::move(made.group);
    return order;
}

void TFleetGridModel::Quicksort(std::vector<int>& indexes, int column, bool descending) const {
    // Every entry is placed by its vehicle's place in the column's order,
    // which already breaks ties by stored order; counting the entries per
    // fleet index and walking that order is linear and keeps a vehicle that
    // appears twice twice.
    const std::size_t n = m_fleet.size();
    std::vector<int> count(n, 0);
    std::vector<int> blanks;
    for (int at : indexes) {
        if (at >= 0 && static_cast<std::size_t>(at) < n) {
            ++count[static_cast<std::size_t>(at)];
        } else {
            blanks.push_back(at);
        }
    }
    std::vector<int> out;
    out.reserve(indexes.size());
    auto put = [&](int at) {
        for (int c = count[static_cast<std::size_t>(at)]; c > 0; --c) {
            out.push_back(at);
        }
    };
    if (column < 0 || column >= kColumns) {
        for (std::size_t i = 0; i < n; ++i) { // stored order
            put(static_cast<int>(i));
        }
    } else {
        const ColumnOrder& o = order(column);
        if (!descending) {
            for (int at : o.ascending) {
                put(at);
            }
        } else {
            // Runs of equal texts from the last to the first, each run
            // still in stored order.
            std::size_t end = n;
            while (end > 0) {
                std::size_t begin = end - 1;
                const int group = o.group[static_cast<std::size_t>(o.ascending[begin])];
                while (begin > 0 && o.group[static_cast<std::size_t>(o.ascending[begin - 1])] == group) {
                    --begin;
                }
                for (std::size_t k = begin; k < end; ++k) {
                    put(o.ascending[k]);
                }
                end = begin;
            }
        }
    }
    out.insert(out.end(), blanks.begin(), blanks.end());
    indexes = std::move(out);
}

void TFleetGridModel::applyOrder(std::vector<int> rows) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_rows = std::move(rows);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFleetGridModel::sortRows(int column, bool descending) {
    syncWithFleet();
    std::vector<int> rows = m_rows;
    Quicksort(rows, column, descending);
    applyOrder(std::move(rows));
}

void TFleetGridModel::showStoredOrder() {
    sortRows(-1, false);
    // Back in stored order every row is written again from its record, so a
    // "定位失败" gives way to the location the record kept.
    if (!m_locationTexts.isEmpty()) {
        m_locationTexts.clear();
        emit dataChanged(index(0, kLocationColumn), index(rowCount() - 1, kLocationColumn), {Qt::DisplayRole});
    }
}

void TFleetGridModel::setFleet() {
    beginResetModel();
    m_fleet.clear();
    m_version = m_store.version();
    forgetOrders();
    m_locationTexts.clear();
    m_locateFailures.clear(); // new records: nothing failed with them yet
    if (const Halvek::TCars* current = m_store.cars(); current != nullptr && current->cars) {
        m_fleet.reserve(current->cars->size());
        for (const auto& car : *current->cars) {
            m_fleet.push_back(car.get());
        }
    }
    m_rows.resize(m_fleet.size());
    std::iota(m_rows.begin(), m_rows.end(), 0);
    if (m_rows.empty()) {
        m_rows.push_back(kBlank); // the grid always keeps one data row
    }
    endResetModel();
}

void TFleetGridModel::showVehicles(const std::vector<const TCar*>& cars) {
    syncWithFleet();
    std::vector<int> rows;
    rows.reserve(cars.size());
    // FilterCars keeps stored order, so one walk along the fleet finds them;
    // anything else is looked up.
    std::size_t j = 0;
    for (const TCar* car : cars) {
        while (j < m_fleet.size() && m_fleet[j] != car) {
            ++j;
        }
        if (j < m_fleet.size()) {
            rows.push_back(static_cast<int>(j++));
        } else if (const int at = fleetIndexOf(car); at != kBlank) {
            rows.push_back(at);
        }
    }
    if (rows.empty()) {
        rows.push_back(kBlank);
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_locationTexts.clear(); // every row is written again from its record
    endResetModel();
}

int TFleetGridModel::fleetIndexOf(const TCar* car) const {
    const auto it = std::find(m_fleet.begin(), m_fleet.end(), car);
    if (it != m_fleet.end()) {
        return static_cast<int>(it - m_fleet.begin());
    }
    // A copy of a vehicle rather than the record itself: its record.
    if (car != nullptr) {
        if (const TCar* held = m_store.find(car->plate_number)) {
            const auto found = std::find(m_fleet.begin(), m_fleet.end(), held);
            if (found != m_fleet.end()) {
                return static_cast<int>(found - m_fleet.begin());
            }
        }
    }
    return kBlank;
}

void TFleetGridModel::insertRowAtTop(const TCar& car) {
    syncWithFleet();
    const int at = fleetIndexOf(&car);
    if (at == kBlank) {
        return; // not a vehicle of the fleet: nothing could keep it alive
    }
    forgetOrders();
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), at);
    endInsertRows();
}

void TFleetGridModel::setRowVehicle(int row, const TCar& car) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    syncWithFleet();
    const int at = fleetIndexOf(&car);
    if (at == kBlank) {
        return;
    }
    const TCar* held = m_fleet[static_cast<std::size_t>(at)];
    forgetOrders();
    m_locationTexts.remove(held);
    m_rows[static_cast<std::size_t>(row)] = at;
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

int TFleetGridModel::lastRowOfPlate(const QString& plate) const {
    syncWithFleet();
    const std::string wanted = ToStd(plate);
    for (int row = rowCount() - 1; row >= 0; --row) {
        const int at = m_rows[static_cast<std::size_t>(row)];
        if (at != kBlank && m_fleet[static_cast<std::size_t>(at)]->plate_number == wanted) {
            return row;
        }
    }
    return -1;
}

void TFleetGridModel::removeRowAt(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    if (rowCount() == 1) {
        m_rows[0] = kBlank; // the last row is blanked, never removed
        emit dataChanged(index(0, 0), index(0, kColumns - 1));
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TFleetGridModel::resetToBlankRow() {
    beginResetModel();
    m_rows.assign(1, kBlank);
    m_locationTexts.clear();
    m_locateFailures.clear();
    endResetModel();
}

QString TFleetGridModel::shownText(const TCar& car, int column) const {
    if (column == kLocationColumn && !m_locationTexts.isEmpty()) {
        const auto it = m_locationTexts.constFind(&car);
        if (it != m_locationTexts.constEnd()) {
            return *it;
        }
    }
    if (column == kLocationColumn && m_locateFailures.contains(&car)) {
        return kFailedMark + CellText(car, column);
    }
    return CellText(car, column);
}

void TFleetGridModel::showLocating(int row) {
    setLocationText(row, u"正在定位中...."_s);
}

void TFleetGridModel::showLocateOutcome(int row, const Halvek::THalvekResult& result) {
    clearLocationText(row);
    if (result.success) {
        clearLocateFailure(row);
    } else if (!result.cancelled) {
        // The error box's first line: the message and the code.
        const QString text = ToQ(Halvek::ErrorText(result, false));
        setLocateFailure(row, text.left(text.indexOf(u'\r')));
    }
}

void TFleetGridModel::setLocateFailure(int row, const QString& reason) {
    markLocation(m_locateFailures, row, &reason);
}

void TFleetGridModel::clearLocateFailure(int row) {
    markLocation(m_locateFailures, row, nullptr);
}

void TFleetGridModel::markLocation(QHash<const TCar*, QString>& marks, int row, const QString* text) {
    if (const TCar* car = vehicleAt(row)) {
        // The location column sorts by what it shows.
        m_orders[static_cast<std::size_t>(kLocationColumn)] = {};
        if (text != nullptr) {
            marks.insert(car, *text);
        } else {
            marks.remove(car);
        }
        emit dataChanged(index(row, kLocationColumn), index(row, kLocationColumn));
    }
}

QString TFleetGridModel::locationNote(int row) const {
    if (QString failure = locateFailure(row); !failure.isEmpty()) {
        return failure;
    }
    const TCar* car = vehicleAt(row);
    return car != nullptr && !car->location.empty() && Zentra::OutsideFlow(car->location, car->expected_flow)
               ? kOutsideFlowNote + ToQ(car->expected_flow)
               : QString();
}

QString TFleetGridModel::locateFailure(int row) const {
    const TCar* car = vehicleAt(row);
    const auto it = car != nullptr ? m_locateFailures.constFind(car) : m_locateFailures.constEnd();
    if (it == m_locateFailures.constEnd()) {
        return {};
    }
    const QString last =
        car->location.empty() ? u"无"_s : ToQ(car->location) + u" ("_s + ToQ(car->located_time) + u")"_s;
    return u"定位失败: "_s + *it + u"\n上次位置: "_s + last;
}

void TFleetGridModel::setLocationText(int row, const QString& text) {
    markLocation(m_locationTexts, row, &text);
}

void TFleetGridModel::clearLocationText(int row) {
    markLocation(m_locationTexts, row, nullptr);
}

QString TFleetGridModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) {
        return {};
    }
    return data(index(row, column), Qt::DisplayRole).toString();
}

TFleetGridModel::Row TFleetGridModel::rowTexts(int row) const {
    Row texts;
    for (int c = 0; c < kColumns; ++c) {
        texts[static_cast<std::size_t>(c)] = cell(row, c);
    }
    return texts;
}

const TCar* TFleetGridModel::vehicleAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    syncWithFleet();
    const int at = m_rows[static_cast<std::size_t>(row)];
    return at == kBlank ? nullptr : m_fleet[static_cast<std::size_t>(at)];
}

std::size_t TFleetGridModel::orderBytes(int column) const {
    const ColumnOrder& o = m_orders[static_cast<std::size_t>(column)];
    return (o.ascending.capacity() + o.group.capacity()) * sizeof(int);
}
