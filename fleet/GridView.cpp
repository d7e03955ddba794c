// SPDX-License-Identifier: Apache-2.0
#include "fleet/GridView.h"

#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "frame/Jpeg.h"
#include "frame/Theme.h"

#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

TFleetGridView MakeFleetGridView(QAbstractItemModel* model, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(u"grid"_s);
    auto* header = new TGridHeader(grid);
    header->setObjectName(u"gridHeader"_s);
    header->setFont(Theme::SongFont(14));
    header->setFixedHeight(30);
    header->setArrows(LoadJpegResource(u"sort_asc"_s), LoadJpegResource(u"sort_desc"_s));
    grid->setHorizontalHeader(header);
    grid->setModel(model);
    grid->setItemDelegate(new TGridDelegate(grid));
    grid->setFont(Theme::DataFont(14));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(30);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Shift and Ctrl with the mouse, Shift with the arrows and Ctrl+A select
    // several rows for the actions that work on many vehicles.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are picked whole, so Tab has no cell to go to: it goes on to the
    // search strip, as in any window.
    grid->setTabKeyNavigation(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the rest of the width: no grey gap right of
    // the grid, and the widths of the others stay as saved.
    header->setStretchLastSection(true);
    header->setDefaultSectionSize(100);
    // A double click on a border would fit the column to its contents: a
    // width change the user did not drag, that no release would save.
    QObject::disconnect(header, &QHeaderView::sectionHandleDoubleClicked, grid, nullptr);
    return {grid, header};
}
