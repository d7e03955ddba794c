// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

class QWidget;

class TFormMain;

// The fleet window's export and import of files ("系统设置"), on the exchange
// library: the rows the grid shows, the whole fleet or the selected rows to
// a file, and a file's vehicles into the fleet through the import window.
class TExchangeActions : public QObject {
    Q_OBJECT
public:
    explicit TExchangeActions(TFormMain* form);

    // Which vehicles an export writes: the rows the grid shows (search and
    // order as on screen), the whole fleet in stored order, or the selected
    // rows in grid order.
    enum class ExportRows { shown, wholeFleet, selected };
    // Writes them to `path`; the message the user is shown.
    QString exportGridRows(const QString& path, ExportRows rows = ExportRows::shown);
    // A fleet that did not load whole is exported only when the user says
    // so; true to go on.
    bool partialExportAccepted();

    // "导出车队...", "导出所选...", "导入车辆...".
    void exportFleetClick();
    void exportSelectedClick();
    void importCarsClick();
    // Reads and checks the file, shows the import window over the fleet
    // window and puts the vehicles it saved on top of the grid.
    void importFile(const QString& path);

private:
    TFormMain* m_form;
};

// The file an export goes to, asked in a save dialog that offers `name`
// (.xlsx) on the desktop: a name without an extension gets its type's, and
// the question whether to replace a file is asked of that file. Empty when
// the user cancelled. Every export of the fleet window asks through it.
QString AskExportPath(QWidget* over, const QString& title, const QString& name = QStringLiteral("车队"));
