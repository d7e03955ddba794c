// SPDX-License-Identifier: Apache-2.0
#include "fleet/ExchangeActions.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormImport.h"
#include "fleet/FormMain.h"
#include "fleet/StatusBar.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "protocol/Signing.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/CarFields.h"
#include "vehicle/Catalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

namespace {

// Runs `act` on the modal window of type T once it shows: windows that
// wait (the import's read, a file dialog's question) run timers of their own.
template <typename T> void WhenShown(std::function<void(T*)> act) {
    // A modal window runs its own event loop, and the call that opens it does not return until it
    // closes. The timer fires inside that loop every 10 ms until a modal of type T is active. It
    // is created without a parent and deletes itself only after it fires its action; if no such
    // window ever shows, it keeps polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        // `qobject_cast` gives null when there is no modal window or one of another type, so the
        // timer simply tries again on the next tick.
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so a modal opened from within `act` cannot set this timer
            // off a second time.
            poll->stop();
            poll->deleteLater();
            act(window);
        }
    });
    poll->start(10);
}

void WhenImportShows(std::function<void(TFormImport*)> act) {
    WhenShown<TFormImport>(std::move(act));
}

// Every test starts on the 30 seeded demo vehicles. `folder` is a fresh temporary directory that
// is removed along with the fixture.
class ExchangeWindow : public zentra::test::ShownFleetWindow {
protected:
    void SetUp() override { Open({"--seed-demo", "30"}); }
    std::string path(const char* name) const { return ToStd(folder.filePath(ToQ(name))); }

    QTemporaryDir folder;
};

TEST_F(ExchangeWindow, ExportWritesTheRowsTheGridShows) {
    // Searching for the plate of row 3 leaves exactly one row, so the default export must write
    // that vehicle alone.
    const QString plate = form->gridModel()->cell(3, 0);
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(plate);
    form->btn_searchClick();
    ASSERT_EQ(form->gridModel()->rowCount(), 1);
    EXPECT_EQ(form->exchange()->exportGridRows(ToQ(path("shown.csv"))), u"已导出 1 辆车!"_s);
    std::ifstream in(path("shown.csv"));
    std::string header;
    std::string row;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_EQ(row.substr(0, row.find(',')), ToStd(plate));
    std::string more;
    // After the header and the one vehicle, the file holds nothing more.
    EXPECT_FALSE(std::getline(in, more));
    // Asked for the whole fleet, it writes every vehicle, search or not.
    EXPECT_EQ(form->exchange()->exportGridRows(ToQ(path("whole.csv")), TExchangeActions::ExportRows::wholeFleet),
              u"已导出 30 辆车!"_s);
}

// A bare name gets its type's extension, and the question whether to
// replace a file names the file the export writes; "取消" keeps the file and
// offers the dialog again.
TEST_F(ExchangeWindow, TheSaveDialogAsksAboutTheFileTheExportWrites) {
    std::ofstream(path("fleet.xlsx")) << "the earlier file";
    // Types the bare name "fleet" and presses save. The dialog adds the selected type's extension,
    // so the file meant is fleet.xlsx, which already exists.
    const auto typeName = [this](QFileDialog* dialog) {
        dialog->setDirectory(folder.path());
        // As a user types it into the name field and presses 保存.
        dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(u"fleet"_s);
        static_cast<QDialog*>(dialog)->accept();
    };
    const auto kept = [this] {
        std::ifstream in(path("fleet.xlsx"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    messages.setAnswers({mrCancel});
    int dialogs = 0;
    // The inner watcher is set up from within the first dialog, so it catches the dialog offered
    // again after 取消, not the first one. Rejecting that second dialog ends the export, so exactly
    // two dialogs are counted.
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        ++dialogs;
        WhenShown<QFileDialog>([&](QFileDialog* again) {
            ++dialogs;
            again->reject();
        });
        typeName(dialog);
    });
    form->exchange()->exportFleetClick();
    EXPECT_EQ(dialogs, 2);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"fleet.xlsx 已存在。\r\n要替换它吗?"_s);
    EXPECT_TRUE(kept() == "the earlier file") << "the earlier file was replaced";

    messages.clear();
    messages.setAnswers({mrOk});
    WhenShown<QFileDialog>(typeName);
    form->exchange()->exportFleetClick();
    ASSERT_EQ(messages.calls().size(), 2u);
    EXPECT_EQ(messages.calls()[1].text, u"已导出 30 辆车!"_s);
    // An xlsx workbook is a zip archive and starts with "PK", so the earlier text file has been
    // replaced by the export.
    EXPECT_TRUE(kept().starts_with("PK")) << "not replaced by a workbook";
    EXPECT_FALSE(QFileInfo::exists(ToQ(path("fleet")))) << "the bare name was written";
}

TEST_F(ExchangeWindow, ImportPreviewsSendsReportsAndShowsTheNewVehicles) {
    const std::string m1(Zentra::ModelGroupEntries(1)[0].name);
    const std::string m2(Zentra::ModelGroupEntries(2)[0].name);
    // The second row's plate, 京M0002, has one digit fewer than the others; it is the row the
    // preview must refuse.
    std::ofstream(path("in.csv")) << "车牌号码,随车手机,司机信息,拖挂及轮轴,货厢结构,车长,吨位\n"
                                  << "京M00001,13800000101,甲," << m1 << "," << m2 << ",6.8,10\n"
                                  << "京M0002,13800000102,乙," << m1 << "," << m2 << ",6.8,10\n"
                                  << "京M00003,13800000103,丙," << m1 << "," << m2 << ",6.8,10\n";
    const int rowsBefore = form->gridModel()->rowCount();

    QStringList preview;
    QStringList report;
    bool saved = false;
    // Both flags start true and are combined with `&=` over every column, so a single mismatching
    // cell turns a flag false.
    bool refusedMarked = true;
    bool readyUnmarked = true;
    int rowsWhileReportShows = 0;
    // Everything in this lambda runs inside the import window's own event loop; `importFile`
    // returns only after `Img_closeClick` closes that window.
    WhenImportShows([&](TFormImport* window) {
        for (int r = 0; r < window->grid->rowCount(); ++r) {
            preview << window->grid->item(r, 4)->text();
        }
        for (int c = 0; c < window->grid->columnCount(); ++c) {
            refusedMarked &= window->grid->item(1, c)->background().color() == TFormImport::kRefusedBackground;
            readyUnmarked &= window->grid->item(0, c)->background().style() == Qt::NoBrush;
        }
        // After the import, column 4 holds each row's outcome in place of the preview verdict.
        window->btn_importClick();
        for (int r = 0; r < window->grid->rowCount(); ++r) {
            report << window->grid->item(r, 4)->text();
        }
        // The grid has the new vehicles while the report still shows.
        rowsWhileReportShows = form->gridModel()->rowCount();
        // `saveReport` signals success with an empty string.
        saved = window->saveReport(ToQ(path("report.csv"))).isEmpty();
        window->Img_closeClick();
    });
    form->exchange()->importFile(ToQ(path("in.csv")));

    EXPECT_EQ(preview, (QStringList{u"可以导入"_s, u"车牌号码格式不正确!"_s, u"可以导入"_s}));
    EXPECT_EQ(report, (QStringList{u"已保存"_s, u"车牌号码格式不正确!"_s, u"已保存"_s}));
    EXPECT_TRUE(saved);
    std::ifstream in(path("report.csv"));
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(refusedMarked);
    EXPECT_TRUE(readyUnmarked);
    EXPECT_EQ(rowsWhileReportShows, rowsBefore + 2);
    // The report gives a refused row back with every column of the file, so
    // it can be mended and imported again.
    EXPECT_NE(text.find("3,车牌号码格式不正确!,京M0002,"), std::string::npos) << text;
    EXPECT_NE(text.find(",乙,13800000102,"), std::string::npos) << text;
    // Read back with the import's own planner, the report yields three rows again, and the refused
    // one keeps its plate, mobile and refusal, so it can be corrected and imported.
    const Zentra::Exchange::ImportPlan again =
        Zentra::Exchange::PlanImport(path("report.csv"), core.store, core.session.account()->register_contact_number);
    ASSERT_TRUE(again.ok) << again.error;
    ASSERT_EQ(again.rows.size(), 3u);
    EXPECT_EQ(again.rows[1].car.plate_number, "京M0002");
    EXPECT_EQ(again.rows[1].car.locate_number, "13800000102");
    EXPECT_EQ(again.rows[1].refusal, "车牌号码格式不正确!");

    EXPECT_EQ(form->gridModel()->rowCount(), rowsBefore + 2);
    // New vehicles go to the top, the last one imported first: 京M00003 above 京M00001. The total
    // becomes 30 + 2 = 32.
    EXPECT_EQ(form->gridModel()->cell(0, 0), u"京M00003"_s);
    EXPECT_EQ(form->gridModel()->cell(1, 0), u"京M00001"_s);
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(0), u"车辆总数:32"_s);
}

TEST_F(ExchangeWindow, AnImportThatUpdatesShowsWhatChangesAndChangesOnlyThat) {
    // The fleet as a file, one driver changed in it.
    const Halvek::TCar& target = *(*core.store.cars()->cars)[2];
    const QString plate = ToQ(target.plate_number);
    // The old driver name is copied now, because the import may replace the record `target` refers
    // to.
    const std::string before = target.driver_name;
    std::string error;
    // Writes the whole fleet in the export's own column layout, with a header taken from
    // `kColumns`; only the target's driver cell is changed.
    auto writer = Zentra::Exchange::OpenSheetWriter(path("fleet.csv"), Zentra::Exchange::Format::csv, error);
    ASSERT_TRUE(writer) << error;
    writer->addRow(std::vector<std::string>(Zentra::Exchange::kColumns.begin(), Zentra::Exchange::kColumns.end()));
    for (const auto& car : *core.store.cars()->cars) {
        auto cells = Zentra::Exchange::ExportCells(*car);
        if (car->plate_number == target.plate_number) {
            cells[static_cast<std::size_t>(Zentra::CarField::driver)] = "新司机";
        }
        writer->addRow(std::vector<std::string>(cells.begin(), cells.end()));
    }
    // And a new vehicle in the same file: an update and an addition land
    // together in the grid.
    auto added = Zentra::Exchange::ExportCells(target);
    // A copy of the target with a new plate and mobile, so it is added rather than matched to a
    // known vehicle.
    added[static_cast<std::size_t>(Zentra::CarField::plate)] = "京Q12345";
    added[static_cast<std::size_t>(Zentra::CarField::mobile)] = "13912340000";
    writer->addRow(std::vector<std::string>(added.begin(), added.end()));
    ASSERT_TRUE(writer->finish(error)) << error;

    QStringList plain;
    QStringList updating;
    QString summary;
    WhenImportShows([&](TFormImport* window) {
        ASSERT_TRUE(window->cb_update->isVisible());
        // Tab leaves the preview for the controls below it, so they can be
        // reached from the keyboard.
        QApplication::setActiveWindow(window);
        window->grid->setFocus();
        QTest::keyClick(window->grid, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window->cb_update);
        // Read before the update box is checked, to show what known plates are called without
        // updating.
        for (int r = 0; r < window->grid->rowCount(); ++r) {
            plain << window->grid->item(r, 4)->text();
        }
        window->cb_update->setChecked(true);
        for (int r = 0; r < window->grid->rowCount(); ++r) {
            updating << window->grid->item(r, 4)->text();
        }
        summary = window->lbl_summary->text();
        window->btn_importClick();
        window->Img_closeClick();
    });
    form->exchange()->importFile(ToQ(path("fleet.csv")));

    // 30 known vehicles plus the one new row make 31 rows. Without updating, each of the 30 is a
    // duplicate; with updating, one shows its change and 29 show no change.
    ASSERT_EQ(plain.size(), 31);
    EXPECT_EQ(plain.count(u"车牌号码已经添加!"_s), 30)
        << "without updates a known plate is a duplicate: " << plain.value(0).toStdString();
    // The change line names the field, its old value, and the new value after the arrow.
    const QString change = u"更新: 司机信息 "_s + ToQ(before) + u" → 新司机"_s;
    EXPECT_EQ(updating.count(change), 1) << updating.join(u'|').toStdString();
    EXPECT_EQ(updating.count(ToQ(Zentra::Exchange::kUnchanged)), 29);
    EXPECT_TRUE(summary.contains(u"没有变化 29 行"_s)) << summary.toStdString();

    // Exactly that field changed, in the grid and at the service.
    const int row = Row(plate);
    ASSERT_GE(row, 0);
    EXPECT_EQ(form->gridModel()->cell(row, 2), u"新司机"_s);
    EXPECT_EQ(form->gridModel()->rowCount(), 31);
    // The added vehicle lands at the top, and the updated one keeps its own row, with no second
    // copy of it.
    EXPECT_EQ(form->gridModel()->cell(0, 0), u"京Q12345"_s);
    QStringList plates;
    for (int r = 0; r < form->gridModel()->rowCount(); ++r) {
        plates << form->gridModel()->cell(r, 0);
    }
    EXPECT_EQ(plates.removeDuplicates(), 0) << "each vehicle in one row";
    // Checked at the service as well: one vehicle carries the new driver, and only the target
    // plate.
    EXPECT_EQ(server->queryText("SELECT driver_name FROM vehicles WHERE plate_number = ?", {ToStd(plate)}), "新司机");
    EXPECT_EQ(server->queryText("SELECT COUNT(*) FROM vehicles WHERE driver_name = '新司机'"), "1");
}

} // namespace
