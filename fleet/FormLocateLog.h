// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Zentra::Watch {
class TLocationLog;
struct TLogEntry;
} // namespace Zentra::Watch

// The location log: every locate's outcome, newest first. Of one vehicle
// (its 定位记录 from the row menu), or the whole log with filters by plate,
// day, source and 偏离; either can be exported, and old entries pruned.
class TFormLocateLog : public TFormBase {
    Q_OBJECT
public:
    TFormLocateLog(Zentra::Watch::TLocationLog& log, std::optional<std::string> plate, QWidget* parent = nullptr);

    // Fills the list from the log with the filters as they stand.
    void query();
    // Writes the list's entries to `path` (.xlsx or .csv); what to tell
    // the user.
    QString exportTo(const QString& path);
    // Removes the entries older than `days`; what to tell the user.
    QString prune(int days);

    QLineEdit* txt_plate = nullptr;
    QDateEdit* date_from = nullptr;
    QDateEdit* date_to = nullptr;
    QComboBox* cmb_source = nullptr;
    QCheckBox* cb_outside = nullptr;
    QPushButton* btn_query = nullptr;
    QLabel* lbl_count = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_prune = nullptr;
    QPushButton* btn_close = nullptr;

    // How many days of the log 清理 keeps.
    static constexpr int kKeepDays = 90;

private:
    // The entries the filters ask for, newest first.
    std::vector<Zentra::Watch::TLogEntry> entries() const;

    Zentra::Watch::TLocationLog& m_log;
    std::optional<std::string> m_plate;
};
