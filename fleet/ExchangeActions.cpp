// The fleet window's export and import of files, on the exchange library.
#include "exchange/FleetExchange.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormImport.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/Text.h"
#include "service/Cars.h"
#include "service/Company.h"

#include <QApplication>
#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace {

const QString kFilters = u"Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"_s;

} // namespace

QString TFormMain::exportGridRows(const QString& path) {
    std::vector<const Halvek::TCar*> cars;
    cars.reserve(static_cast<std::size_t>(m_model->rowCount()));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (const Halvek::TCar* car = m_model->vehicleAt(row)) {
            cars.push_back(car);
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Zentra::Exchange::ExportOutcome outcome = Zentra::Exchange::ExportCars(cars, ToStd(path));
    QApplication::restoreOverrideCursor();
    return outcome.ok ? u"已导出 %1 辆车!"_s.arg(outcome.written) : ToQ(outcome.error);
}

bool TFormMain::partialExportAccepted() {
    const Halvek::TCars* fleet = Halvek::CurrentCars();
    if (fleet == nullptr || !fleet->partial) {
        return true;
    }
    return ShowConfirm(u"导出提示"_s, u"车队尚未读取完整("_s + receivedText(*fleet) +
                                          u"),导出的文件将缺少其余车辆。\r\n仍要导出吗?"_s) == mrOk;
}

void TFormMain::exportFleetClick() {
    if (!partialExportAccepted()) {
        return;
    }
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, u"导出车队"_s, DesktopDir() + u"/车队.xlsx"_s, kFilters, &filter);
    if (path.isEmpty()) {
        return;
    }
    if (!Zentra::Exchange::FormatOf(ToStd(path))) {
        path += filter.contains(u"*.csv"_s) ? u".csv"_s : u".xlsx"_s;
    }
    ShowMsg(u"提示"_s, exportGridRows(path));
}

void TFormMain::importCarsClick() {
    const QString path =
        // The folder ends in "/": else the dialog offers its name as the file.
        QFileDialog::getOpenFileName(this, u"导入车辆"_s, DesktopDir() + u"/"_s,
                                     u"车队文件 (*.xlsx *.csv);;"_s + kFilters);
    if (!path.isEmpty()) {
        importFile(path);
    }
}

void TFormMain::importFile(const QString& path) {
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    const std::string account = company != nullptr ? company->register_contact_number : std::string();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Zentra::Exchange::ImportPlan plan = Zentra::Exchange::PlanImport(ToStd(path), account);
    QApplication::restoreOverrideCursor();
    if (!plan.ok) {
        ShowMsg(u"提示"_s, ToQ(plan.error));
        return;
    }
    TFormImport window(std::move(plan), this);
    // The saved vehicles went into the fleet list as the editor puts them
    // there; the grid shows them on top, as after the editor.
    for (const QString& plate : window.showImport()) {
        if (Halvek::TCar* car = Halvek::FindCar(ToStd(plate))) {
            m_model->insertRowAtTop(*car);
        }
    }
    updateFleetFigures();
}
