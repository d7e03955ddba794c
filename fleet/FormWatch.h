// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "watch/LocationLog.h"

#include <optional>
#include <string>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Zentra::Watch {
class TWatchScheduler;
} // namespace Zentra::Watch

// 定时定位: which vehicles (those selected, or every registered one), how
// often, in which hours, and the daily budget, which is required: the watch
// asks nothing when it runs, so the budget is the user's consent. 保存
// keeps the settings (the scheduler refuses bad ones with its reason);
// 停止定时定位 turns the watch off.
class TFormWatch : public TFormBase {
    Q_OBJECT
public:
    TFormWatch(Zentra::Watch::TWatchScheduler& scheduler, std::vector<std::string> selected, QWidget* parent = nullptr);

    // Keeps what the window shows; the refusal, if any.
    std::optional<Zentra::Watch::TWatchRefusal> save();

    QRadioButton* rb_selected = nullptr;
    QRadioButton* rb_registered = nullptr;
    QSpinBox* spin_every = nullptr;
    QSpinBox* spin_from = nullptr;
    QSpinBox* spin_to = nullptr;
    QDoubleSpinBox* spin_budget = nullptr;
    QLabel* lbl_status = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    // The field a refusal is about takes the focus, its text selected, so
    // what the user types next mends it.
    void focusOn(Zentra::Watch::WatchSetting setting);

    Zentra::Watch::TWatchScheduler& m_scheduler;
    std::vector<std::string> m_plates;
};
