// SPDX-License-Identifier: Apache-2.0
#include "fleet/GridHeader.h"

#include <QPainter>

namespace {

const QColor kHeaderBackground{0xDD, 0x54, 0x1F};

} // namespace

// A horizontal header only; paintSection below draws every section itself.
TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false); // clicks are the window's to interpret (resize end or sorting)
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TGridHeader::setArrows(QImage ascending, QImage descending) {
    m_ascending = std::move(ascending);
    m_descending = std::move(descending);
    viewport()->update();
}

// A negative column is ignored. A column past the end grows the list with None marks, so
// setMark(5, …) on an empty list leaves six entries.
void TGridHeader::setMark(int column, Mark mark) {
    if (column < 0) {
        return;
    }
    if (static_cast<std::size_t>(column) >= m_marks.size()) {
        m_marks.resize(static_cast<std::size_t>(column) + 1, Mark::None);
    }
    m_marks[static_cast<std::size_t>(column)] = mark;
    viewport()->update();
}

TGridHeader::Mark TGridHeader::mark(int column) const {
    // Columns that were never marked have no entry and read as None.
    if (column < 0 || static_cast<std::size_t>(column) >= m_marks.size()) {
        return Mark::None;
    }
    return m_marks[static_cast<std::size_t>(column)];
}

QString TGridHeader::caption(int column) const {
    return model() != nullptr ? model()->headerData(column, orientation()).toString() : QString();
}

// 22 px of room for the arrow, then the caption, then 6 px before the border: a 50 px caption
// needs 78.
int TGridHeader::captionWidth(int column) const {
    return kCaptionLeft + fontMetrics().horizontalAdvance(caption(column)) + kCaptionRight;
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, kHeaderBackground);
    painter->setPen(QColor(0xB0, 0x3E, 0x12));
    // Each section draws only its right and bottom edges.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    // Clipping 2 px inside the borders keeps the caption and the arrow from painting over them.
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    painter->setClipRect(inner);
    painter->setPen(Qt::white);
    painter->setFont(font());
    painter->drawText(QRect(rect.left() + kCaptionLeft, rect.top() + 7, rect.width() - kCaptionLeft, rect.height() - 7),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption(logicalIndex));
    const Mark m = mark(logicalIndex);
    // The ascending image also stands in when the mark is None; the check below then draws
    // nothing.
    const QImage& arrow = m == Mark::Descending ? m_descending : m_ascending;
    if (m != Mark::None && !arrow.isNull()) {
        painter->drawImage(QPoint(rect.left() + 2, rect.top() + 7), arrow);
    }
    painter->restore();
}
