#pragma once

#include <QStyledItemDelegate>

// How the fleet grid draws its cells: the ordinary and "已注册" backgrounds
// and the red location column come from the model; the selected row is one
// gradient across the row.
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
