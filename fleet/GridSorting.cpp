// SPDX-License-Identifier: Apache-2.0
#include "fleet/GridSorting.h"

#include "fleet/ColumnShare.h"
#include "fleet/FleetGridModel.h"
#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "frame/Settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace {

const QString kGridSection = QStringLiteral("GRID");

} // namespace

TGridSorting::TGridSorting(QTableView* grid, TGridHeader* header, TFleetGridModel* model, QObject* parent)
    : QObject(parent), m_grid(grid), m_header(header), m_section(kGridSection), m_model(model),
      m_headerViewport(header->viewport()), m_gridViewport(grid->viewport()) {
    static_assert(std::size(kDesignWidths) == TFleetGridModel::kColumns);
    std::copy(std::begin(kDesignWidths), std::end(kDesignWidths), std::begin(m_wanted));
    header->viewport()->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logicalIndex) {
        if (m_headerPressed) {
            m_columnSized = true; // gridColumnSizing: only a drag by the user counts
            m_sizedColumn = logicalIndex;
        }
    });
    connect(this, &TGridSorting::headerReleased, this, &TGridSorting::gridHeaderSort);
}

void TGridSorting::setUser(const QString& login) {
    // The name as hex: any login is one plain section name.
    m_section = login.isEmpty() ? kGridSection : kGridSection + u'-' + QString::fromLatin1(login.toUtf8().toHex());
}

void TGridSorting::LoadColumnWidths() {
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        const QString key = QStringLiteral("col%1").arg(c);
        const int width = ReadIntSetting(m_section, key, ReadIntSetting(kGridSection, key, 0));
        // A hand-edited giant would overflow the header's sum of widths.
        const bool kept = width > 0 && width <= kMaxColumnWidth;
        m_wanted[c] = kept ? width : kDesignWidths[c];
        m_userSized[c] = kept;
    }
    fitColumns();
}

int TGridSorting::contentWidth(int column) const {
    // Only the texts in sight: measuring a fleet of 100,000 would make every
    // resize slow, and what is in sight is what the user reads.
    int width = m_header->captionWidth(column);
    const QFontMetrics metrics = m_grid->fontMetrics();
    const int first = std::max(0, m_grid->rowAt(0));
    const int last = m_grid->rowAt(m_grid->viewport()->height() - 1);
    const int end = last < 0 ? m_model->rowCount() : last + 1;
    for (int row = first; row < end; ++row) {
        width = std::max(width, TGridDelegate::CellWidth(metrics, m_model->cell(row, column)));
    }
    return width;
}

void TGridSorting::fitColumns() {
    int need[TFleetGridModel::kColumns];
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        need[c] = m_userSized[c] ? m_wanted[c] : contentWidth(c);
    }
    const std::vector<int> widths =
        ShareColumnWidths(m_wanted, need, m_grid->viewport()->width(), kLeastColumnWidth, kWholeTextWidth);
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        m_grid->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }
}

void TGridSorting::SaveColumnWidth(int column, int width) {
    WriteSettings(m_section, {{QStringLiteral("col%1").arg(column), QString::number(width)}});
}

void TGridSorting::SaveSort(int column) {
    WriteSettings(m_section, {{QStringLiteral("sortColumn"), QString::number(column)},
                              {QStringLiteral("sortOrder"), QString::number(SortMarks[column])}});
}

void TGridSorting::LoadSort() {
    const int column = ReadIntSetting(m_section, QStringLiteral("sortColumn"), -1);
    const int order = ReadIntSetting(m_section, QStringLiteral("sortOrder"), kSortNone);
    for (int c = 0; c < static_cast<int>(std::size(SortMarks)); ++c) {
        const bool kept =
            c == column && c < TFleetGridModel::kColumns && (order == kSortAscending || order == kSortDescending);
        SortMarks[c] = kept ? order : kSortNone;
        if (c < TFleetGridModel::kColumns) {
            m_header->setMark(c, static_cast<TGridHeader::Mark>(SortMarks[c]));
        }
    }
}

int TGridSorting::ColumnAt(int x) const {
    return m_header->logicalIndexAt(x);
}

void TGridSorting::gridMouseUp(int x, int y) {
    const bool inHeader = y <= m_header->height();
    if (m_columnSized) {
        m_columnSized = false;
        // The column whose border was dragged, not the one under the pointer:
        // a border grabbed from its right side, or a column narrowed past the
        // pointer, leaves the release in the neighbouring column.
        const int c = m_sizedColumn;
        m_sizedColumn = -1;
        if (inHeader && c >= 0) {
            m_wanted[c] = m_grid->columnWidth(c);
            m_userSized[c] = true;
            SaveColumnWidth(c, m_wanted[c]);
        }
        return;
    }
    if (inHeader) {
        emit headerReleased(ColumnAt(x));
    }
}

void TGridSorting::gridHeaderSort(int column) {
    // Nothing to order: one row, or the blank row of an empty fleet or of a
    // search without a match.
    if (m_model->rowCount() <= 1 || m_model->cell(0, 0).isEmpty()) {
        return;
    }
    // Right of the last column there is no column to sort by.
    if (column < 0 || column >= TFleetGridModel::kColumns) {
        return;
    }
    for (int c = 0; c < static_cast<int>(std::size(SortMarks)); ++c) {
        if (c != column && SortMarks[c] != kSortNone) {
            SortMarks[c] = kSortNone;
            m_header->setMark(c, TGridHeader::Mark::None);
        }
    }
    switch (SortMarks[column]) {
    case kSortDescending:
        // Back to stored order: the vehicles the grid shows now, so a
        // narrowed grid stays narrowed.
        m_model->showStoredOrder();
        SortMarks[column] = kSortNone;
        break;
    case kSortAscending:
        Sortgrid(column, true);
        SortMarks[column] = kSortDescending;
        break;
    default:
        Sortgrid(column);
        SortMarks[column] = kSortAscending;
        break;
    }
    m_header->setMark(column, static_cast<TGridHeader::Mark>(SortMarks[column]));
    m_grid->viewport()->update();
    SaveSort(column);
}

void TGridSorting::Sortgrid(int column, bool descending) {
    // Only the first sort of a column after the vehicles changed takes a
    // visible moment (its collation keys).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->sortRows(column, descending);
    m_grid->setCurrentIndex(m_model->index(0, 0));
    QApplication::restoreOverrideCursor();
}

void TGridSorting::sortAgain() {
    if (m_model->rowCount() <= 1 && m_model->cell(0, 0).isEmpty()) {
        return; // the blank row of a search without a match stays unselected
    }
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        if (SortMarks[c] != kSortNone) {
            Sortgrid(c, SortMarks[c] == kSortDescending);
            return;
        }
    }
}

bool TGridSorting::eventFilter(QObject* watched, QEvent* event) {
    // Only presses and releases matter, and only they touch the grid: other
    // events reach the viewports while the window is torn down too, after
    // the grid itself is gone, so the viewports are known by the address
    // kept at the start.
    const QEvent::Type type = event->type();
    // The viewport is resized with the grid, and knows its new width then.
    if (type == QEvent::Resize && watched == m_gridViewport) {
        fitColumns();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
        return QObject::eventFilter(watched, event);
    }
    const bool header = watched == m_headerViewport;
    const bool body = watched == m_gridViewport;
    if (header || body) {
        if (event->type() == QEvent::MouseButtonPress && header) {
            m_headerPressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            m_headerPressed = false;
            // Body releases lie below the header row.
            gridMouseUp(at.x(), header ? at.y() : at.y() + m_header->height() + 1);
        }
        return false;
    }
    return QObject::eventFilter(watched, event);
}
