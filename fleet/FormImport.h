// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "exchange/FleetExchange.h"
#include "frame/FormBase.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The import of a file into the fleet, as the fleet window shows it: first a
// preview of every row with its status (ready, or why it will be refused),
// then, once the user sends the ready rows, the report of what was saved and
// refused, which can be saved as a CSV file.
class TFormImport : public TFormBase {
    Q_OBJECT
public:
    // `fleet`: what the rows are sent through and the saved vehicles go into.
    TFormImport(const Halvek::TFleetOperations& fleet, Zentra::Exchange::ImportPlan plan, QWidget* parent = nullptr);

    // Reads the file again as a plan, with or without updates; set, the
    // preview offers "更新已有车辆".
    using Replanner = std::function<Zentra::Exchange::ImportPlan(bool update)>;
    void setReplanner(Replanner replanner);

    // The preview; after "导入" the rows are sent and the report shown. The
    // plates saved, for the grid.
    QStringList showImport();

    QTableWidget* grid = nullptr;
    QLabel* lbl_summary = nullptr;
    QCheckBox* cb_update = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_close = nullptr;

    void btn_importClick();
    void btn_saveClick();
    // Writes the report to `path` as CSV: each row's number and status, then
    // every column of the file, so the refused rows can be mended in it and
    // the report imported again. The error text, or empty.
    QString saveReport(const QString& path) const;

    // A refused row's background in the preview and the report.
    static const QColor kRefusedBackground;

signals:
    // The sending ended; these plates were saved as new vehicles, and these
    // vehicles were updated (each in file order); the fleet holds them.
    void rowsSaved(const QStringList& added, const QStringList& updated);

private:
    void fillRows();
    QString statusOf(const Zentra::Exchange::ImportRow& row) const;

    const Halvek::TFleetOperations& m_fleet;
    Zentra::Exchange::ImportPlan m_plan;
    void cb_updateClick(bool update);

    bool m_sent = false;
    QStringList m_saved;
    Replanner m_replanner;
};
