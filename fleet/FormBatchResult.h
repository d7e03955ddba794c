// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "service/BatchRequests.h"

// The result list's answer when "重试失败" was pressed.
inline constexpr int mrRetry = mrOther;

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
    QTableWidget* grid = nullptr;
    QPushButton* btn_retry = nullptr;
    QPushButton* btn_close = nullptr;

    // The plates "重试失败" asks about again: the failed and the unsent.
    const std::vector<std::string>& RetryPlates() const { return m_retry; }

    // The window's title for an action.
    static QString Title(Halvek::BatchAction action);

private:
    std::vector<std::string> m_retry;
};
