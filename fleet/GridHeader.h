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
    // The width a column's caption takes, with the room left of it for the
    // arrow: a column narrower than this cuts its caption.
    int captionWidth(int column) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // The caption stands right of the arrow, and a little in from the
    // section's right border.
    static constexpr int kCaptionLeft = 22;
    static constexpr int kCaptionRight = 6;

    QString caption(int column) const;

    QImage m_ascending;
    QImage m_descending;
    std::vector<Mark> m_marks;
};
