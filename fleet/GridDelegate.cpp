// SPDX-License-Identifier: Apache-2.0
#include "fleet/GridDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor kSelectionTop{0xF9, 0xE3, 0xA6};
const QColor kSelectionBottom{0xCE, 0x9A, 0x31};

// Texts sit 3 px in from the cell's sides, centred between top and bottom.
constexpr int kTextInset = 3;

} // namespace

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QRect cell = option.rect;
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
    const QRect textRect = TextRect(cell);
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QRect TGridDelegate::TextRect(const QRect& cell) {
    return cell.adjusted(kTextInset, 0, -kTextInset, 0);
}

int TGridDelegate::CellWidth(const QFontMetrics& metrics, const QString& text) {
    constexpr int kBorder = 1; // the grid line right of the cell
    return metrics.horizontalAdvance(text) + 2 * kTextInset + kBorder;
}

bool TGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A cell that says more than it shows (a failed locate) has its own
    // tooltip; otherwise only a cut text needs one, a whole one would just
    // repeat it.
    if (const QString more = index.data(Qt::ToolTipRole).toString(); !more.isEmpty()) {
        QToolTip::showText(event->globalPos(), more, view, option.rect);
        return true;
    }
    const QString text = index.data().toString();
    if (option.fontMetrics.horizontalAdvance(text) > TextRect(option.rect).width()) {
        QToolTip::showText(event->globalPos(), text, view, option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}
