#include "fleet/BatchActions.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FormBatchResult.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/Cars.h"
#include "service/Company.h"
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
        m_form->grid->viewport()->repaint();
    }
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    const std::string account = company != nullptr ? company->register_contact_number : std::string();
    const Halvek::TBatchResult result = RunRequestWithProgress(
        [&](RequestProgress& progress) {
            return Halvek::RunBatch(action, account, plates,
                                    [&progress](long long done, long long total) { progress.report(done, total); });
        },
        m_form, BatchText(action));

    // The grid follows each vehicle's answer; a vehicle without one (the
    // batch stopped first) stays as it was.
    std::vector<int> removed;
    for (const Halvek::TBatchOutcome& outcome : result.vehicles) {
        const auto at = rowOf.find(outcome.plate);
        if (at == rowOf.end()) {
            continue;
        }
        const int row = at->second;
        if (action == Halvek::BatchAction::locate) {
            if (outcome.result.success || outcome.result.cancelled) {
                model->clearLocationText(row);
            } else {
                model->setLocationText(row, u"定位失败"_s);
            }
        } else if (action == Halvek::BatchAction::remove && outcome.result.success) {
            removed.push_back(row);
        }
    }
    if (result.vehicles.empty() && action == Halvek::BatchAction::locate) {
        for (const int row : rows) {
            model->clearLocationText(row); // refused before it ran
        }
    }
    // Bottom up, so the rows above keep their places.
    std::sort(removed.rbegin(), removed.rend());
    for (const int row : removed) {
        model->removeRowAt(row);
    }
    m_form->grid->viewport()->update();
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
