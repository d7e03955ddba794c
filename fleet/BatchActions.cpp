#include "fleet/BatchActions.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FormBatchResult.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetOperations.h"
#include "service/VehicleRequests.h"

#include <QTableView>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

TBatchActions::TBatchActions(TFormMain* form) : QObject(form), m_form(form) {}

bool TBatchActions::confirmed(Halvek::BatchAction action, const std::vector<std::string>& plates) const {
    const auto count = static_cast<long long>(plates.size());
    switch (action) {
    case Halvek::BatchAction::locate:
        return ShowConfirm(u"定位提示"_s, ToQ(Halvek::BatchLocateChargeText(count))) == mrOk;
    case Halvek::BatchAction::authorise:
        return ShowConfirm(u"提示"_s, u"将向所选的 %1 辆车的随车手机发送定位授权短信,是否继续?"_s.arg(count)) == mrOk;
    case Halvek::BatchAction::remove:
        return ShowConfirm(u"删除提示"_s, ToQ(Halvek::DeleteQuestion(plates))) == mrOk;
    }
    return false;
}

bool TBatchActions::run(Halvek::BatchAction action) {
    const std::vector<int> rows = m_form->SelectedRows();
    if (rows.size() < 2) {
        return false;
    }
    const std::vector<std::string> plates = m_form->SelectedPlates();
    if (!confirmed(action, plates)) {
        return true;
    }
    TFleetGridModel* model = m_form->gridModel();
    std::map<std::string, int> rowOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rowOf[plates[i]] = rows[i];
    }
    if (action == Halvek::BatchAction::locate) {
        // Painted now, so it shows while the service locates.
        for (const int row : rows) {
            model->setLocationText(row, u"正在定位中...."_s);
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

    // The marks of the locate go, or say it failed; the vehicles follow what
    // the service did (the rows of deleted ones leave the grid), and a
    // vehicle without an answer (the batch stopped first) stays as it was.
    if (action == Halvek::BatchAction::locate) {
        for (const Halvek::TBatchOutcome& outcome : result.vehicles) {
            const auto at = rowOf.find(outcome.plate);
            if (at == rowOf.end()) {
                continue;
            }
            if (outcome.result.success || outcome.result.cancelled) {
                model->clearLocationText(at->second);
            } else {
                model->setLocationText(at->second, u"定位失败"_s);
            }
        }
        if (result.vehicles.empty()) {
            for (const int row : rows) {
                model->clearLocationText(row); // refused before it ran
            }
        }
    }
    fleet.apply(action, result);
    m_form->grid()->viewport()->update();
    m_form->updateFleetFigures();
    if (!result.vehicles.empty()) {
        showResult(action, result);
    }
    return true;
}

void TBatchActions::showResult(Halvek::BatchAction action, const Halvek::TBatchResult& result) {
    if (m_shower) {
        m_shower(action, result);
        return;
    }
    TFormBatchResult window(action, result, m_form);
    window.exec();
}
