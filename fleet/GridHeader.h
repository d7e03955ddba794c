// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QHeaderView>
#include <QImage>

#include <vector>

// The header row: orange, white Song text shifted right to leave room for the
// 16 x 16 sort arrow of a column that carries a sort mark.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    enum class Mark { None = 0, Ascending = 1, Descending = 2 };

    explicit TGridHeader(QWidget* parent = nullptr);

    void setArrows(QImage ascending, QImage descending);
    void setMark(int column, Mark mark);
    Mark mark(int column) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QImage m_ascending;
    QImage m_descending;
    std::vector<Mark> m_marks;
};
