// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

class QPushButton;
class QTableView;

// The page buttons of the fleet grid and its own PageUp and PageDown keys:
// "首页" and "末页" select the first or last row and bring it into view;
// "上一页", "下一页" and the keys move the view and the current row by one
// screenful of whole rows, counted from what is shown.
class TGridPager : public QObject {
    Q_OBJECT
public:
    TGridPager(QTableView* grid, QObject* parent);

    void first();
    void previous();
    void next();
    void last();
    // Moves the view and the current row by `pages` screenfuls.
    void movePage(int pages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_grid;
};
