// SPDX-License-Identifier: Apache-2.0
#include "fleet/ExchangeActions.h"

#include "exchange/FleetExchange.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/FormImport.h"
#include "fleet/FormMain.h"
#include "fleet/SearchStrip.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetOperations.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kFilters = u"Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"_s;

} // namespace

TExchangeActions::TExchangeActions(TFormMain* form) : QObject(form), m_form(form) {}

QString TExchangeActions::exportGridRows(const QString& path, ExportRows rows) {
    const TFleetGridModel* model = m_form->gridModel();
    std::vector<const Halvek::TCar*> cars;
    const Halvek::TCars* fleet = m_form->fleet().store().cars();
    if (rows == ExportRows::wholeFleet && fleet != nullptr && fleet->cars) {
        cars.reserve(fleet->cars->size());
        for (const auto& car : *fleet->cars) {
            cars.push_back(car.get());
        }
    } else if (rows == ExportRows::selected) {
        cars = m_form->SelectedVehicles();
    } else if (rows == ExportRows::shown) {
        cars.reserve(static_cast<std::size_t>(model->rowCount()));
        for (int row = 0; row < model->rowCount(); ++row) {
            if (const Halvek::TCar* car = model->vehicleAt(row)) {
                cars.push_back(car);
            }
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Zentra::Exchange::ExportOutcome outcome = Zentra::Exchange::ExportCars(cars, ToStd(path));
    QApplication::restoreOverrideCursor();
    return outcome.ok ? u"已导出 %1 辆车!"_s.arg(outcome.written) : ToQ(outcome.error);
}

bool TExchangeActions::partialExportAccepted() {
    const Halvek::TCars* fleet = m_form->fleet().store().cars();
    if (fleet == nullptr || !fleet->partial) {
        return true;
    }
    return ShowConfirm(u"导出提示"_s, u"车队尚未读取完整("_s + TFleetStatus::ReceivedText(*fleet) +
                                          u"),导出的文件将缺少其余车辆。\r\n仍要导出吗?"_s) == mrOk;
}

QString AskExportPath(QWidget* over, const QString& title, const QString& name) {
    QFileDialog dialog(over, title, DesktopDir() + u'/' + name + u".xlsx"_s, kFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The export adds its type's extension to a name without one, so the
    // question whether to replace a file is asked here, of the file that
    // will be written, not by the dialog of the name typed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        QString path = dialog.selectedFiles().constFirst();
        if (!Zentra::Exchange::FormatOf(ToStd(path))) {
            path += dialog.selectedNameFilter().contains(u"*.csv"_s) ? u".csv"_s : u".xlsx"_s;
        }
        if (!QFileInfo::exists(path) ||
            ShowConfirm(title, u"%1 已存在。\r\n要替换它吗?"_s.arg(QFileInfo(path).fileName())) == mrOk) {
            return path;
        }
        // "取消": the dialog again, for another name.
    }
}

void TExchangeActions::exportSelectedClick() {
    if (m_form->SelectedVehicles().empty()) {
        return;
    }
    const QString path = AskExportPath(m_form, u"导出所选车辆"_s);
    if (!path.isEmpty()) {
        ShowMsg(u"提示"_s, exportGridRows(path, ExportRows::selected));
    }
}

void TExchangeActions::exportFleetClick() {
    if (!partialExportAccepted()) {
        return;
    }
    // A search narrows the grid: the file holds what the user says, never
    // silently only the rows that happen to show.
    bool whole = false;
    if (const long long shown = m_form->search()->matchCount(); shown >= 0) {
        const Halvek::TCars* fleet = m_form->fleet().store().cars();
        const long long all = fleet != nullptr && fleet->cars ? static_cast<long long>(fleet->cars->size()) : 0;
        const int answer = ShowChoice(
            u"导出提示"_s, u"搜索结果显示 %1 / %2 辆车。\r\n导出整个车队, 还是只导出显示的车辆?"_s.arg(shown).arg(all),
            u"整个车队"_s, u"显示的车辆"_s);
        if (answer == mrCancel) {
            return;
        }
        whole = answer == mrOk;
    }
    const QString path = AskExportPath(m_form, u"导出车队"_s);
    if (!path.isEmpty()) {
        ShowMsg(u"提示"_s, exportGridRows(path, whole ? ExportRows::wholeFleet : ExportRows::shown));
    }
}

void TExchangeActions::importCarsClick() {
    const QString path =
        // The folder ends in "/": else the dialog offers its name as the file.
        QFileDialog::getOpenFileName(m_form, u"导入车辆"_s, DesktopDir() + u"/"_s,
                                     u"车队文件 (*.xlsx *.csv);;"_s + kFilters);
    if (!path.isEmpty()) {
        importFile(path);
    }
}

void TExchangeActions::importFile(const QString& path) {
    const Halvek::TFleetOperations& fleet = m_form->fleet();
    const std::string account = fleet.session().contactNumber();
    // Read and checked off the windows' thread: a large file must not
    // freeze them, and the fleet is only read meanwhile.
    const auto plan = [this, &fleet, account, file = ToStd(path)](bool update) {
        return RunRequest([&] { return Zentra::Exchange::PlanImport(file, fleet.store(), account, update); }, m_form);
    };
    Zentra::Exchange::ImportPlan first = plan(false);
    if (!first.ok) {
        ShowMsg(u"提示"_s, ToQ(first.error));
        return;
    }
    TFormImport window(fleet, std::move(first), m_form);
    // The saved vehicles went into the fleet as the editor puts them there;
    // the grid shows them on top, as after the editor, as soon as the sending
    // ends (the report is still open).
    connect(&window, &TFormImport::rowsSaved, this,
            [this, &fleet](const QStringList& added, const QStringList& updated) {
                for (const QString& plate : added) {
                    if (const Halvek::TCar* car = fleet.store().find(ToStd(plate))) {
                        m_form->refreshData(QString(), *car);
                    }
                }
                // An updated vehicle keeps its row, rewritten as after the editor.
                for (const QString& plate : updated) {
                    if (const Halvek::TCar* car = fleet.store().find(ToStd(plate))) {
                        m_form->refreshData(plate, *car);
                    }
                }
                m_form->updateFleetFigures();
            });
    window.setReplanner(plan);
    window.showImport();
}
