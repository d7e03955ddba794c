// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStyledItemDelegate>

// How the fleet grid draws its cells: the ordinary and "已注册" backgrounds
// and the red location column come from the model; the selected row is one
// gradient across the row. A text too long for its cell ends in "…" and
// shows whole in a tooltip.
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The room a cell's text has, inside its borders.
    static QRect TextRect(const QRect& cell);
    // The width of a cell that shows a text whole, its border included.
    static int CellWidth(const QFontMetrics& metrics, const QString& text);
};
