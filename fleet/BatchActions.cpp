// SPDX-License-Identifier: Apache-2.0
#include "fleet/BatchActions.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FormBatchResult.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetOperations.h"
#include "service/FleetStore.h"
#include "service/VehicleRequests.h"

#include <QTableView>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

TBatchActions::TBatchActions(TFormMain* form) : QObject(form), m_form(form) {}

namespace {

// Past this many vehicles a delete is confirmed by typing their count: one
// Return must never delete a whole fleet.
constexpr std::size_t kTypedDeleteCount = 20;

} // namespace

bool TBatchActions::confirmed(Halvek::BatchAction action, const std::vector<std::string>& plates,
                              long long leftOut) const {
    const auto count = static_cast<long long>(plates.size());
    // Questions about many vehicles answer "取消" to a Return.
    switch (action) {
    case Halvek::BatchAction::locate: {
        QString text = ToQ(Halvek::BatchLocateChargeText(count));
        if (leftOut > 0) {
            text += u"\r\n另有 %1 辆车未开通定位, 不会定位; 请先发送定位授权短信。"_s.arg(leftOut);
        }
        return ShowCautiousConfirm(u"定位提示"_s, text) == mrOk;
    }
    case Halvek::BatchAction::authorise:
        return ShowCautiousConfirm(u"提示"_s, u"将向所选的 %1 辆车的随车手机发送定位授权短信,是否继续?"_s.arg(count)) ==
               mrOk;
    case Halvek::BatchAction::remove:
        if (plates.size() > kTypedDeleteCount) {
            return ConfirmByTyping(u"删除提示"_s,
                                   ToQ(Halvek::DeleteQuestion(plates)) +
                                       u"\n删除后不能恢复。请输入要删除的车辆数 (%1) 以确认:"_s.arg(count),
                                   QString::number(count));
        }
        return ShowCautiousConfirm(u"删除提示"_s, ToQ(Halvek::DeleteQuestion(plates))) == mrOk;
    }
    return false;
}

bool TBatchActions::run(Halvek::BatchAction action) {
    if (m_form->SelectedRows().size() < 2) {
        return false;
    }
    runOn(action, m_form->SelectedVehicles());
    return true;
}

void TBatchActions::runOn(Halvek::BatchAction action, const std::vector<const Halvek::TCar*>& vehicles) {
    // A vehicle not registered for locating would only be refused (and the
    // question would count it in the charge): it is left out and counted.
    std::vector<std::string> plates;
    long long leftOut = 0;
    for (const Halvek::TCar* car : vehicles) {
        if (action == Halvek::BatchAction::locate && car->locate_status != "1") {
            ++leftOut;
        } else {
            plates.push_back(car->plate_number);
        }
    }
    if (plates.empty()) {
        ShowMsg(u"定位提示"_s, u"所选车辆都未开通定位, 请先发送定位授权短信。"_s);
        return;
    }
    if (!confirmed(action, plates, leftOut)) {
        return;
    }
    TFleetGridModel* model = m_form->gridModel();
    std::map<std::string, int> rowOf;
    for (const std::string& plate : plates) {
        if (const int row = model->lastRowOfPlate(ToQ(plate)); row >= 0) {
            rowOf[plate] = row;
        }
    }
    if (action == Halvek::BatchAction::locate) {
        // Painted now, so it shows while the service locates.
        for (const auto& [plate, row] : rowOf) {
            model->showLocating(row);
        }
        m_form->grid()->viewport()->repaint();
    }
    const Halvek::TFleetOperations& fleet = m_form->fleet();
    const Halvek::TBatchResult result = RunRequestWithProgress(
        [&](RequestProgress& progress) {
            return fleet.batch(action, plates,
                               [&progress](long long done, long long total) { progress.report(done, total); });
        },
        m_form, BatchText(action));

    // The vehicles follow what the service did (the rows of deleted ones
    // leave the grid); a locate's rows show their outcome, and a vehicle
    // without an answer stays as it was.
    if (action == Halvek::BatchAction::locate) {
        std::map<std::string, const Halvek::THalvekResult*> answers;
        for (const Halvek::TBatchOutcome& outcome : result.vehicles) {
            answers.emplace(outcome.plate, &outcome.result);
        }
        for (const auto& [plate, row] : rowOf) {
            const auto answer = answers.find(plate);
            Halvek::THalvekResult none = Halvek::NetworkFailure();
            none.cancelled = true; // refused before it ran
            model->showLocateOutcome(row, answer != answers.end() ? *answer->second : none);
        }
    }
    fleet.apply(action, result);
    m_form->grid()->viewport()->update();
    m_form->updateFleetFigures();
    // What the service holds after charges, or after it said the money ran
    // out: one verification, not one per vehicle.
    const bool charged = std::any_of(result.vehicles.begin(), result.vehicles.end(),
                                     [](const Halvek::TBatchOutcome& outcome) { return outcome.result.success; });
    if (action == Halvek::BatchAction::locate && (charged || result.outOfBalance) && !m_form->readBalance()) {
        return; // taken back to the login window
    }
    if (!result.vehicles.empty()) {
        showResult(action, result);
    }
}

void TBatchActions::showResult(Halvek::BatchAction action, const Halvek::TBatchResult& result) {
    if (m_shower) {
        m_shower(action, result);
        return;
    }
    TFormBatchResult window(action, result, m_form);
    if (window.exec() != mrRetry) {
        return;
    }
    // "重试失败": the failed and the unsent vehicles, those the fleet still
    // holds, asked about again.
    std::vector<const Halvek::TCar*> again;
    for (const std::string& plate : window.RetryPlates()) {
        if (const Halvek::TCar* car = m_form->fleet().store().find(plate)) {
            again.push_back(car);
        }
    }
    if (!again.empty()) {
        runOn(action, again);
    }
}
