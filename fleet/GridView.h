// SPDX-License-Identifier: Apache-2.0
#pragma once

class QAbstractItemModel;
class QTableView;
class QWidget;
class TGridHeader;

// The fleet grid's table: its header with the sort arrows, the delegate that
// paints the cells, fixed row heights, whole-row selection of many rows and
// no editing in place.
struct TFleetGridView {
    QTableView* grid = nullptr;
    TGridHeader* header = nullptr;
};

TFleetGridView MakeFleetGridView(QAbstractItemModel* model, QWidget* parent);
