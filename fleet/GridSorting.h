// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

class QTableView;
class TFleetGridModel;
class TGridHeader;

// What the fleet grid's header does besides showing captions: a release on a
// column's header cycles it through ascending, descending and stored order
// (one column at a time, marked with an arrow), and a column border dragged
// by the user keeps its width in the settings file. When the grid is too
// narrow for the widths wanted (a small screen, large scaling), the columns
// share the width it has by their content, so every column stays in sight.
class TGridSorting : public QObject {
    Q_OBJECT
public:
    // Widths above this in the settings file are not taken.
    static constexpr int kMaxColumnWidth = 10000;
    // The widths a column has until its user drags it.
    static constexpr int kDesignWidths[8] = {140, 267, 159, 144, 225, 168, 107, 119};
    // No column is made narrower than this to fit the others.
    static constexpr int kLeastColumnWidth = 40;
    // Texts up to this wide (a plate, a mobile, a time) stay whole while the
    // longer ones are cut to fit.
    static constexpr int kWholeTextWidth = 200;

    TGridSorting(QTableView* grid, TGridHeader* header, TFleetGridModel* model, QObject* parent);

    // Whose widths and order these are: each user keeps their own in the
    // settings file (widths kept before there were users serve as the
    // fallback).
    void setUser(const QString& login);
    // The settings file's section of that user's grid.
    const QString& section() const { return m_section; }
    // The user's widths (the design's for a column never dragged), shared
    // out as the grid's width allows.
    void LoadColumnWidths();
    void SaveColumnWidth(int column, int width);
    // Gives the columns their widths for the grid's width now and the texts
    // it shows: called when the grid is resized or refilled.
    void fitColumns();
    // The user's sort as they left it (the arrow; the rows are ordered by
    // sortAgain), or none.
    void LoadSort();
    // The column under a position of the header as it is on screen, or -1
    // right of the last column.
    int ColumnAt(int x) const;

    // A release on the header of `column` (-1 right of the last column)
    // cycles it through ascending, descending and stored order.
    void gridHeaderSort(int column);
    // Orders the data rows by a column; equal texts keep stored order.
    void Sortgrid(int column, bool descending = false);
    // The rows were refilled (a refresh): ordered again as the arrow shows.
    void sortAgain();
    // 0 none, 1 ascending, 2 descending; at most one is set. The last two
    // are never reached (no column there) but keep the design's ten.
    int SortMarks[10] = {};
    static constexpr int kSortNone = 0;
    static constexpr int kSortAscending = 1;
    static constexpr int kSortDescending = 2;

signals:
    // A release on the header that did not end a column resize; the sorting
    // acts on it. column is -1 right of the last column.
    void headerReleased(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A release of the mouse at (x, y) of the grid, the header row on top:
    // it ends a column drag (saving the width) or sorts by the column.
    void gridMouseUp(int x, int y);

    void SaveSort(int column);
    // What a column's caption and the texts in sight take.
    int contentWidth(int column) const;

    QTableView* m_grid;
    TGridHeader* m_header;
    // The settings section of the user's grid.
    QString m_section;
    TFleetGridModel* m_model;
    const QObject* m_headerViewport;
    const QObject* m_gridViewport;
    // Set while the user drags a column border; the release that ends the
    // drag saves the width instead of sorting.
    bool m_columnSized = false;
    int m_sizedColumn = -1;
    bool m_headerPressed = false;
    // The widths the columns have with room, and which of them the user set
    // (those keep their width while another column has more than its
    // content needs).
    int m_wanted[8] = {};
    bool m_userSized[8] = {};
};
