/*
 * Paints the fleet grid's cells and its header sections by hand. A selected cell gets a vertical
 * gradient and black text. Any other cell takes its background and text colours from the model,
 * falling back to the palette's base colour and black. The header fills each section with one
 * colour, draws its right and bottom edges, and starts the caption 22 px in so the sort arrow fits
 * before it. Sort marks live in a list grown on demand, and changing a mark or the arrow images
 * repaints the header at once.
 */
#include "fleet/GridPainting.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kHeaderBackground{0xDD, 0x54, 0x1F};
const QColor kSelectionTop{0xF9, 0xE3, 0xA6};
const QColor kSelectionBottom{0xCE, 0x9A, 0x31};

// Texts sit 2 px right of and 2 px below the cell's corner, clipped to it.
constexpr int kTextInset = 2;

} // namespace

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QRect cell = option.rect;
    // The gradient runs from the cell's top to its bottom, so every selected cell in a row shows
    // the same band.
    if (option.state & QStyle::State_Selected) {
        QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
        gradient.setColorAt(0.0, kSelectionTop);
        gradient.setColorAt(1.0, kSelectionBottom);
        painter->fillRect(cell, gradient);
        painter->setPen(Qt::black);
    } else {
        const QVariant background = index.data(Qt::BackgroundRole);
        painter->fillRect(cell, background.isValid() ? background.value<QColor>() : option.palette.base().color());
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setPen(foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
    }
    painter->setFont(option.font);
    painter->setClipRect(cell);
    // The inset applies only on the left and top. The text is not shortened, so a long one is cut
    // by the clip at the cell's right edge.
    const QRect textRect = cell.adjusted(kTextInset, kTextInset, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
    painter->restore();
}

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

void TGridHeader::setMark(int column, Mark mark) {
    if (column < 0) {
        return;
    }
    if (static_cast<std::size_t>(column) >= m_marks.size()) {
        // Growing fills the new entries with None, so only the column set here gets a mark.
        m_marks.resize(static_cast<std::size_t>(column) + 1, Mark::None);
    }
    m_marks[static_cast<std::size_t>(column)] = mark;
    viewport()->update();
}

TGridHeader::Mark TGridHeader::mark(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= m_marks.size()) {
        return Mark::None;
    }
    return m_marks[static_cast<std::size_t>(column)];
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, kHeaderBackground);
    painter->setPen(QColor(0xB0, 0x3E, 0x12));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QRect inner = rect.adjusted(2, 2, -2, -2);
    painter->setClipRect(inner);
    painter->setPen(Qt::white);
    painter->setFont(font());
    // Without a model the caption is empty, but a marked column still gets its arrow.
    const QString text = model() != nullptr ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->drawText(QRect(rect.left() + 22, rect.top() + 7, rect.width() - 22, rect.height() - 7),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    const Mark m = mark(logicalIndex);
    const QImage& arrow = m == Mark::Descending ? m_descending : m_ascending;
    if (m != Mark::None && !arrow.isNull()) {
        painter->drawImage(QPoint(rect.left() + 2, rect.top() + 7), arrow);
    }
    painter->restore();
}
