// SPDX-License-Identifier: Apache-2.0
#include "fleet/GridPager.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>

TGridPager::TGridPager(QTableView* grid, QObject* parent) : QObject(parent), m_grid(grid) {
    m_grid->installEventFilter(this);
}

void TGridPager::first() {
    m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    m_grid->scrollToTop();
}

void TGridPager::previous() {
    movePage(-1);
}

void TGridPager::next() {
    movePage(1);
}

void TGridPager::last() {
    m_grid->setCurrentIndex(m_grid->model()->index(m_grid->model()->rowCount() - 1, 0));
    m_grid->scrollToBottom();
}

void TGridPager::movePage(int pages) {
    // One screenful of whole rows: the view and the current row both move by
    // it, as PageDown and PageUp do in any grid. A current row scrolled out
    // of sight (the wheel) does not pull the view back to it; the page is
    // taken from what the user sees.
    const QAbstractItemModel* model = m_grid->model();
    const int rows = model->rowCount();
    const int rowHeight = std::max(1, m_grid->verticalHeader()->defaultSectionSize());
    const int screenful = std::max(1, m_grid->viewport()->height() / rowHeight);
    const int top = std::max(0, m_grid->rowAt(0));
    const int lastTop = std::max(0, rows - screenful);
    const int newTop = std::clamp(top + pages * screenful, 0, lastTop);
    const QModelIndex current = m_grid->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int shownLast = m_grid->rowAt(m_grid->viewport()->height() - 1);
    const bool currentShown =
        current.isValid() && current.row() >= top && (shownLast < 0 || current.row() <= shownLast);
    int row = currentShown ? current.row() + (newTop - top) : newTop;
    if (newTop == top) {
        row = pages > 0 ? rows - 1 : 0; // the view cannot move: the row goes to the end
    }
    m_grid->setCurrentIndex(model->index(std::clamp(row, 0, rows - 1), column));
    m_grid->scrollTo(model->index(newTop, column), QAbstractItemView::PositionAtTop);
}

bool TGridPager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        // The grid's own page keys move as the page buttons do.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
            movePage(key->key() == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
