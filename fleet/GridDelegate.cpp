#include "fleet/GridDelegate.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kSelectionTop{0xF9, 0xE3, 0xA6};
const QColor kSelectionBottom{0xCE, 0x9A, 0x31};

// Texts sit 2 px right of and 2 px below the cell's corner, clipped to it.
constexpr int kTextInset = 2;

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
    const QRect textRect = cell.adjusted(kTextInset, kTextInset, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
    painter->restore();
}
