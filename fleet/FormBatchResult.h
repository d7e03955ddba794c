// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "service/BatchRequests.h"

// The result list's answer when "重试失败" was pressed.
inline constexpr int mrRetry = mrOther;

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The end of an action on several vehicles: one line per vehicle, in the
// order of the selection, with its location, what was done, or why it
// failed, and a count of each above.
class TFormBatchResult : public TFormBase {
    Q_OBJECT
public:
    TFormBatchResult(Halvek::BatchAction action, const Halvek::TBatchResult& result, QWidget* parent = nullptr);

    QLabel* lbl_summary = nullptr;
    // Which lines show: 全部, 成功, 失败, 未发送.
    QComboBox* cmb_show = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_retry = nullptr;
    QPushButton* btn_close = nullptr;

    // The plates "重试失败" asks about again: the failed and the unsent.
    const std::vector<std::string>& RetryPlates() const { return m_retry; }

    // The window's title for an action.
    static QString Title(Halvek::BatchAction action);

    // Shows only the lines of one kind (0 全部, 1 成功, 2 失败, 3 未发送).
    void showKind(int kind);
    // Writes the lines that show to `path` (.xlsx or .csv; a bare name gets
    // .xlsx); what to tell the user.
    QString exportTo(const QString& path) const;

private:
    std::vector<std::string> m_retry;
};
