// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/BatchRequests.h"

#include <QObject>

#include <functional>

class TFormMain;

namespace Halvek {
struct TCar;
}

// The fleet window's actions on several selected vehicles at once: locate,
// the authorisation text, delete. One question names the count (and the
// charge, or the first plates), the requests run through the request runner
// six at a time with "N / M" and "取消", and one list shows each vehicle's
// outcome in the order of the selection. The grid follows what the service
// did, and only that.
class TBatchActions : public QObject {
    Q_OBJECT
public:
    explicit TBatchActions(TFormMain* form);

    // The action on the selected vehicles. False when the selection holds
    // fewer than two vehicles: the single-vehicle action is the one to run.
    bool run(Halvek::BatchAction action);
    // The action on these vehicles: the question, the requests, the grid and
    // the result list (whose "重试失败" runs it again on what failed).
    void runOn(Halvek::BatchAction action, const std::vector<const Halvek::TCar*>& vehicles);

    // Shows the result list; a test replaces it to read the result.
    using ResultShower = std::function<void(Halvek::BatchAction, const Halvek::TBatchResult&)>;
    void setResultShower(ResultShower shower) { m_shower = std::move(shower); }

private:
    // The one question; `leftOut` vehicles of a locate are not registered.
    bool confirmed(Halvek::BatchAction action, const std::vector<std::string>& plates, long long leftOut) const;
    void showResult(Halvek::BatchAction action, const Halvek::TBatchResult& result);

    TFormMain* m_form;
    ResultShower m_shower;
};
