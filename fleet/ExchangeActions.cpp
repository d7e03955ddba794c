// The fleet window's export and import of files, on the exchange library.
#include "exchange/FleetExchange.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormImport.h"
#include "fleet/FormMain.h"
#include "fleet/SearchStrip.h"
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

QString TFormMain::exportGridRows(const QString& path, ExportRows rows) {
    std::vector<const Halvek::TCar*> cars;
    const Halvek::TCars* fleet = Halvek::CurrentCars();
    if (rows == ExportRows::wholeFleet && fleet != nullptr && fleet->cars) {
        cars.reserve(fleet->cars->size());
        for (const auto& car : *fleet->cars) {
            cars.push_back(car.get());
        }
    } else if (rows == ExportRows::selected) {
        for (const int row : SelectedRows()) {
            if (const Halvek::TCar* car = m_model->vehicleAt(row)) {
                cars.push_back(car);
            }
        }
    } else if (rows == ExportRows::shown) {
        cars.reserve(static_cast<std::size_t>(m_model->rowCount()));
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (const Halvek::TCar* car = m_model->vehicleAt(row)) {
                cars.push_back(car);
            }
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

namespace {

// The file an export goes to, with the extension its type names; empty when
// the user cancelled.
QString AskExportPath(QWidget* over, const QString& title) {
    QString filter;
    QString path = QFileDialog::getSaveFileName(over, title, DesktopDir() + u"/车队.xlsx"_s, kFilters, &filter);
    if (!path.isEmpty() && !Zentra::Exchange::FormatOf(ToStd(path))) {
        path += filter.contains(u"*.csv"_s) ? u".csv"_s : u".xlsx"_s;
    }
    return path;
}

} // namespace

void TFormMain::exportSelectedClick() {
    if (SelectedRows().empty()) {
        return;
    }
    const QString path = AskExportPath(this, u"导出所选车辆"_s);
    if (!path.isEmpty()) {
        ShowMsg(u"提示"_s, exportGridRows(path, ExportRows::selected));
    }
}

void TFormMain::exportFleetClick() {
    if (!partialExportAccepted()) {
        return;
    }
    // A search narrows the grid: the file holds what the user says, never
    // silently only the rows that happen to show.
    bool whole = false;
    if (const long long shown = m_search->matchCount(); shown >= 0) {
        const Halvek::TCars* fleet = Halvek::CurrentCars();
        const long long all = fleet != nullptr && fleet->cars ? static_cast<long long>(fleet->cars->size()) : 0;
        const int answer = ShowChoice(
            u"导出提示"_s, u"搜索结果显示 %1 / %2 辆车。\r\n导出整个车队, 还是只导出显示的车辆?"_s.arg(shown).arg(all),
            u"整个车队"_s, u"显示的车辆"_s);
        if (answer == mrCancel) {
            return;
        }
        whole = answer == mrOk;
    }
    const QString path = AskExportPath(this, u"导出车队"_s);
    if (!path.isEmpty()) {
        ShowMsg(u"提示"_s, exportGridRows(path, whole ? ExportRows::wholeFleet : ExportRows::shown));
    }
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
    // there; the grid shows them on top, as after the editor, as soon as the
    // sending ends (the report is still open).
    connect(&window, &TFormImport::rowsSaved, this, [this](const QStringList& added, const QStringList& updated) {
        for (const QString& plate : added) {
            if (Halvek::TCar* car = Halvek::FindCar(ToStd(plate))) {
                m_model->insertRowAtTop(*car);
            }
        }
        // An updated vehicle keeps its row, rewritten as after the editor.
        for (const QString& plate : updated) {
            if (Halvek::TCar* car = Halvek::FindCar(ToStd(plate))) {
                refreshData(plate, *car);
            }
        }
        updateFleetFigures();
    });
    window.setReplanner([path = ToStd(path), account](bool update) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Zentra::Exchange::ImportPlan again = Zentra::Exchange::PlanImport(path, account, update);
        QApplication::restoreOverrideCursor();
        return again;
    });
    window.showImport();
}
