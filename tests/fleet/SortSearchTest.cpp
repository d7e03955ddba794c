// SPDX-License-Identifier: Apache-2.0
#include "aids/FormKey.h"
#include "editor/FormCarType.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/GridHeader.h"
#include "fleet/GridSorting.h"
#include "fleet/SearchStrip.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "tests/editor/Modal.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Halvek;
using namespace Qt::StringLiterals;

namespace {

struct Vehicle {
    const char* plate;
    const char* driver;
    const char* mobile;
    const char* time;
    const char* model; // a code of group 1
};

// Stored order. Equal texts regardless of case (京a002 and 京A002, abc and
// ABC) must keep this order in both directions.
const Vehicle kFleet[] = {
    {"沪B001", "abc", "13900000000", "2026-01-10 08:00:00", "CM1_01"},
    {"京a002", "ABC", "9", "2025-12-31 23:59:59", "CM1_02"},
    {"京A002", "李四", "10", "2026-01-09 10:00:00", "CM1_01"},
    {"粤C003", "张三", "13800000000", "2026-01-10 07:59:59", "CM1_03"},
};

QStringList column(const TFleetGridModel& model, int c) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.cell(row, c);
    }
    return out;
}

// The header's arrows, one digit a column: 0 none, 1 up, 2 down.
std::string marks(const TFormMain& form) {
    std::string out;
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        out += static_cast<char>('0' + static_cast<int>(zentra::test::Part<TGridHeader>(form, "gridHeader")->mark(c)));
    }
    return out;
}

// The fleet window on a small fleet of known vehicles, held in memory (the
// load at showing fails at once against a closed port), with the shared
// model picker and plate keyboard.
class SortSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // No sort or widths kept by an earlier test.
        zentra::test::ResetFiles();
        core.fleet.logOut();
        SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
        form = std::make_unique<TFormMain>(core.fleet);
        form->resize(1259, 783);
        form->setSearchAids(&carType, &key);
        QSignalSpy loaded(form.get(), &TFormMain::fleetLoaded);
        form->show();
        ASSERT_TRUE(loaded.wait(30000));
        messages.clear();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        for (auto it = std::rbegin(kFleet); it != std::rend(kFleet); ++it) {
            auto car = std::make_unique<TCar>();
            car->plate_number = it->plate;
            car->driver_name = it->driver;
            car->locate_number = it->mobile;
            car->located_time = it->time;
            car->model_1 = it->model;
            core.store.insert(std::move(car));
        }
        form->gridModel()->setFleet();
    }
    void TearDown() override {
        form.reset();
        core.fleet.logOut();
    }

    // A click on the header of column c, as the user makes it.
    void clickHeader(int c) {
        const int x = zentra::test::Part<TGridHeader>(*form, "gridHeader")->sectionViewportPosition(c) + 30;
        QTest::mouseClick(zentra::test::Part<TGridHeader>(*form, "gridHeader")->viewport(), Qt::LeftButton, {},
                          QPoint(x, 10));
    }
    void clickSearchBox() {
        QTest::mouseClick(zentra::test::Part<TCompanionEdit>(*form, "txt_search"), Qt::LeftButton, {}, QPoint(20, 10));
    }
    QStringList plates() const { return column(*form->gridModel(), 0); }

    MsgRecorder messages;
    TFormCarType carType;
    TFormKey key;
    std::unique_ptr<TFormMain> form;
};

TEST(CompareCellsTest, CollatesInPinyinOrderIgnoringCaseWhateverTheSystemLanguage) {
    // The order must not follow the system: under an English locale too.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int pinyin = CompareCells(QStringLiteral("李四"), QStringLiteral("张三"));
    QLocale::setDefault(before);
    EXPECT_LT(pinyin, 0);
    EXPECT_EQ(CompareCells(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_LT(CompareCells(QStringLiteral("abc"), QStringLiteral("ABD")), 0);
    // Pinyin: 李 (li) before 张 (zhang) before 赵 (zhao); by code point 张
    // would come first.
    EXPECT_LT(CompareCells(QStringLiteral("李四"), QStringLiteral("张三")), 0);
    EXPECT_LT(CompareCells(QStringLiteral("张三"), QStringLiteral("赵六")), 0);
    // Digits as text.
    EXPECT_LT(CompareCells(QStringLiteral("10"), QStringLiteral("9")), 0);
    EXPECT_LT(CompareCells(QStringLiteral("2025-12-31 23:59:59"), QStringLiteral("2026-01-09 10:00:00")), 0);
}

TEST_F(SortSearch, HeaderClicksCycleAscendingDescendingAndStoredOrder) {
    const QStringList stored{u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s};
    ASSERT_EQ(plates(), stored);
    const struct {
        int column;
        QStringList plates;
        const char* marks;
    } clicks[] = {
        // 沪 (hu) < 京 (jing) < 粤 (yue); 京a002 = 京A002 keep stored order.
        {0, {u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}, "10000000"},
        {0, {u"粤C003"_s, u"京a002"_s, u"京A002"_s, u"沪B001"_s}, "20000000"},
        {0, stored, "00000000"},
        {0, {u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}, "10000000"},
        {0, {u"粤C003"_s, u"京a002"_s, u"京A002"_s, u"沪B001"_s}, "20000000"},
        // Another column starts ascending and takes the only arrow: pinyin
        // order (李 li, 张 zhang), Chinese before Latin as zh_CN has it, and
        // abc = ABC in stored order.
        {2, {u"京A002"_s, u"粤C003"_s, u"沪B001"_s, u"京a002"_s}, "00100000"},
        // Mobiles as text: "10" < "13800000000" < "13900000000" < "9".
        {3, {u"京A002"_s, u"粤C003"_s, u"沪B001"_s, u"京a002"_s}, "00010000"},
        // Times in time order, latest first.
        {5, {u"京a002"_s, u"京A002"_s, u"粤C003"_s, u"沪B001"_s}, "00000100"},
        {5, {u"沪B001"_s, u"粤C003"_s, u"京A002"_s, u"京a002"_s}, "00000200"},
    };
    for (const auto& c : clicks) {
        clickHeader(c.column);
        EXPECT_EQ(plates(), c.plates) << "column " << c.column;
        EXPECT_EQ(marks(*form), c.marks) << "column " << c.column;
        EXPECT_EQ(form->SelectedRow(), 1);
    }
    EXPECT_EQ(form->sorting()->SortMarks[5], TGridSorting::kSortDescending);
}

// Each user keeps their own sort and column widths across sessions; one
// who never sorted starts unsorted, with the design's widths rather than
// the last user's.
TEST_F(SortSearch, EachUserKeepsTheirOwnSortAndColumnWidths) {
    TGridSorting* sorting = form->sorting();
    QTableView* grid = zentra::test::Part<QTableView>(*form, "grid");
    sorting->setUser(u"甲"_s);
    clickHeader(2);
    ASSERT_EQ(sorting->SortMarks[2], TGridSorting::kSortAscending);
    sorting->SaveColumnWidth(1, 222);

    sorting->setUser(u"乙"_s);
    sorting->LoadSort();
    for (const int mark : sorting->SortMarks) {
        EXPECT_EQ(mark, TGridSorting::kSortNone);
    }
    sorting->LoadColumnWidths();
    EXPECT_EQ(grid->columnWidth(1), TGridSorting::kDesignWidths[1]);

    sorting->setUser(u"甲"_s);
    sorting->LoadSort();
    EXPECT_EQ(sorting->SortMarks[2], TGridSorting::kSortAscending);
    sorting->LoadColumnWidths();
    EXPECT_EQ(grid->columnWidth(1), 222);
    sorting->setUser({});
}

TEST_F(SortSearch, ReleasesThatDoNotSort) {
    // Below the header, right of the last column, or ending a resize.
    QTest::mouseClick(zentra::test::Part<QTableView>(*form, "grid")->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        zentra::test::Part<QTableView>(*form, "grid")->setColumnWidth(c, 50);
    }
    // The last column stretches to the grid's right edge, so the header has
    // no room right of it; the sorting still refuses a place past the end.
    auto* gridHeader = zentra::test::Part<TGridHeader>(*form, "gridHeader");
    EXPECT_EQ(gridHeader->length(), gridHeader->viewport()->width());
    EXPECT_EQ(form->sorting()->ColumnAt(gridHeader->viewport()->width() - 2), TFleetGridModel::kColumns - 1);
    EXPECT_EQ(form->sorting()->ColumnAt(gridHeader->viewport()->width() + 20), -1);
    form->sorting()->gridHeaderSort(-1);
    QWidget* header = zentra::test::Part<TGridHeader>(*form, "gridHeader")->viewport();
    const QPoint border(zentra::test::Part<TGridHeader>(*form, "gridHeader")->sectionViewportPosition(1) - 1, 10);
    QTest::mousePress(header, Qt::LeftButton, {}, border);
    QTest::mouseMove(header, border + QPoint(20, 0));
    QTest::mouseRelease(header, Qt::LeftButton, {}, border + QPoint(20, 0));
    EXPECT_EQ(plates(), (QStringList{u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}));
    EXPECT_EQ(marks(*form), "00000000");

    // One row, and the blank row of an empty fleet.
    for (const char* text : {"粤C", "no such vehicle"}) {
        zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(QString::fromUtf8(text));
        clickHeader(0);
        EXPECT_EQ(marks(*form), "00000000") << text;
    }
}

TEST_F(SortSearch, SearchRefillsTheGridOnEveryChange) {
    const struct {
        const char* field;
        const char* text;
        QStringList plates;
    } cases[] = {
        {"全部", "", {u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}},
        {"车牌号码", "", {u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}},
        {"全部", "京", {u"京a002"_s, u"京A002"_s}},
        {"车牌号码", "A0", {u"京A002"_s}}, // exact case
        {"随车手机", "138", {u"粤C003"_s}},
        {"司机信息", "张", {u"粤C003"_s}},
        {"车辆信息", "", {u"沪B001"_s, u"京a002"_s, u"京A002"_s, u"粤C003"_s}},
        {"全部", "no such vehicle", {u""_s}}, // one blank row
    };
    for (const auto& c : cases) {
        zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QString::fromUtf8(c.field));
        zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(plates(), c.plates) << c.field << " / " << c.text;
    }
    // The model names are searched as the grid shows them.
    const QString name = ToQ(std::string(Zentra::modelName("CM1_01")));
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("车辆信息"));
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(name);
    EXPECT_EQ(plates(), (QStringList{u"沪B001"_s, u"京A002"_s}));

    // Another field runs the same text again.
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(QStringLiteral("1"));
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("车牌号码"));
    EXPECT_EQ(plates(), (QStringList{u"沪B001"_s}));
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("随车手机"));
    EXPECT_EQ(plates(), (QStringList{u"沪B001"_s, u"京A002"_s, u"粤C003"_s}));

    // A sort of the narrowed grid comes back to its stored order, still
    // narrowed; "清除" then shows the whole fleet and keeps the codes.
    clickHeader(3);
    EXPECT_EQ(plates(), (QStringList{u"京A002"_s, u"粤C003"_s, u"沪B001"_s}));
    clickHeader(3);
    clickHeader(3);
    EXPECT_EQ(plates(), (QStringList{u"沪B001"_s, u"京A002"_s, u"粤C003"_s}));
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setCompanion(QStringLiteral("CM1_01,,,"));
    QTest::mouseClick(zentra::test::Part<QPushButton>(*form, "btn_clear"), Qt::LeftButton);
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->text(), QString());
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->companion(), QStringLiteral("CM1_01,,,"));
    EXPECT_EQ(plates().size(), 4);

    // Whatever orders or narrows the grid shows, and says the truth: the
    // order of the arrow survives a search and its clearing, and "清除" turns
    // the quick filters off with the text.
    clickHeader(0);
    clickHeader(0);
    const QStringList descending = plates();
    ASSERT_EQ(descending, (QStringList{u"粤C003"_s, u"京a002"_s, u"京A002"_s, u"沪B001"_s}));
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("车牌号码"));
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(QStringLiteral("0"));
    EXPECT_EQ(plates(), descending);
    auto* service = zentra::test::Part<QComboBox>(*form, "cb_service");
    service->setCurrentIndex(1);
    ASSERT_LT(plates().size(), 4);
    QTest::mouseClick(zentra::test::Part<QPushButton>(*form, "btn_clear"), Qt::LeftButton);
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(plates(), descending);
}

TEST_F(SortSearch, ThePlateKeyboardOpensByTheBoxAndClosesWhenLeft) {
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("车牌号码"));
    form->btn_searchClick();
    ASSERT_TRUE(zentra::test::Part<TSearchStrip>(*form, "pan_Search")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), zentra::test::Part<TCompanionEdit>(*form, "txt_search"));
    ASSERT_TRUE(key.isVisible());
    EXPECT_EQ(key.target(), zentra::test::Part<TCompanionEdit>(*form, "txt_search"));
    auto* box = zentra::test::Part<TCompanionEdit>(*form, "txt_search");
    const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect room = form->screen()->availableGeometry();
    EXPECT_EQ(key.x(), std::min(boxRect.left(), room.right() + 1 - key.width())) << "by the box, not the window's edge";
    EXPECT_TRUE(key.y() > boxRect.bottom() || key.geometry().bottom() < boxRect.top()) << "beside the box, not on it";
    EXPECT_TRUE(room.contains(key.geometry()));

    // The keys type into the box, and the grid follows.
    QTest::mouseClick(key.key(QStringLiteral("粤")), Qt::LeftButton);
    EXPECT_EQ(plates(), (QStringList{u"粤C003"_s}));
    QTest::mouseClick(key.key(QStringLiteral("清除")), Qt::LeftButton);

    clickSearchBox(); // the click that came with the focus: ignored
    EXPECT_TRUE(key.isVisible());
    clickSearchBox();
    EXPECT_FALSE(key.isVisible());

    // A click into the box again opens it; leaving the box closes it.
    zentra::test::Part<QTableView>(*form, "grid")->setFocus();
    QTest::mousePress(zentra::test::Part<TCompanionEdit>(*form, "txt_search"), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(zentra::test::Part<TCompanionEdit>(*form, "txt_search"), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(key.isVisible());
    zentra::test::Part<QTableView>(*form, "grid")->setFocus();
    EXPECT_FALSE(key.isVisible());
    // Tab from the grid goes on to the strip, not along the row's cells.
    QTest::keyClick(zentra::test::Part<QTableView>(*form, "grid"), Qt::Key_Tab);
    EXPECT_TRUE(zentra::test::Part<TSearchStrip>(*form, "pan_Search")->isAncestorOf(QApplication::focusWidget()));

    // Hiding the strip closes it too, and takes the search with it: nothing
    // narrows the grid out of sight.
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setFocus();
    zentra::test::Part<TCompanionEdit>(*form, "txt_search")->setText(QStringLiteral("京"));
    ASSERT_TRUE(key.isVisible());
    EXPECT_EQ(plates(), (QStringList{u"京a002"_s, u"京A002"_s}));
    form->btn_searchClick();
    EXPECT_FALSE(zentra::test::Part<TSearchStrip>(*form, "pan_Search")->isVisible());
    EXPECT_FALSE(key.isVisible());
    EXPECT_EQ(plates().size(), 4);
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->text(), QString());
}

TEST_F(SortSearch, TheModelPickerRunsWhenTheStripShowsForModels) {
    zentra::test::Part<QComboBox>(*form, "cb_search")->setCurrentText(QStringLiteral("车辆信息"));
    const int result = zentra::test::WhileModal(
        &carType,
        [&] {
            form->btn_searchClick(); // the box takes the focus, which runs the picker
            return carType.result();
        },
        [&] {
            QCheckBox* box = carType.box(QStringLiteral("CM1_03"));
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            QTest::mouseClick(carType.btn_OK, Qt::LeftButton);
        });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->text(),
              ToQ(std::string(Zentra::modelName("CM1_03"))));
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->companion(), QStringLiteral("CM1_03,,,"));
    EXPECT_EQ(plates(), (QStringList{u"粤C003"_s}));
    EXPECT_TRUE(zentra::test::Part<TSearchStrip>(*form, "pan_Search")->SearchClickGuard);

    // "放弃" leaves the box and the grid alone.
    clickSearchBox(); // the guarded click
    zentra::test::WhileModal(
        &carType,
        [&] {
            clickSearchBox();
            return carType.result();
        },
        [&] { QTest::mouseClick(carType.btn_cancel, Qt::LeftButton); });
    EXPECT_EQ(zentra::test::Part<TCompanionEdit>(*form, "txt_search")->companion(), QStringLiteral("CM1_03,,,"));
    EXPECT_EQ(plates(), (QStringList{u"粤C003"_s}));
}

// A reload loads aside on the request's thread while the grid keeps painting
// the fleet it shows; the new fleet replaces it only back on the windows'
// thread. The thread sanitizer reports any write to the fleet meanwhile, and
// the address sanitizer any read of a freed vehicle.
TEST(GridDuringRequest, PaintsTheHeldFleetWhileANewOneLoads) {
    MsgRecorder messages;
#ifdef ZENTRA_TSAN
    // Under ThreadSanitizer one paint of the grid takes about a tenth of a
    // second: the load lasts long enough for several.
    const std::string latency = "1000";
#else
    const std::string latency = "200";
#endif
    zentra::test::ServerProcess server(std::vector<std::string>{"--seed-demo", "250", "--latency-ms", latency});
    core.fleet.logOut();
    SetApiBaseUrl(server.apiUrl());
    ASSERT_TRUE(core.session.verify(1, "demo", "demo123").success);
    TFormMain form(core.fleet);
    form.resize(1259, 783);
    QSignalSpy loaded(&form, &TFormMain::fleetLoaded);
    form.show();
    ASSERT_TRUE(loaded.wait(60000));
    form.sorting()->gridHeaderSort(2);
    const TFleetGridModel& model = *form.gridModel();
    const auto firstRow = model.rowTexts(0);
    const auto tenthRow = model.rowTexts(9);

    int paints = 0;
    bool heldStill = true;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        zentra::test::Part<QTableView>(form, "grid")->viewport()->repaint();
        ++paints;
        heldStill = heldStill && model.rowTexts(0) == firstRow && model.rowTexts(9) == tenthRow;
    });
    painter.start(20);
    Halvek::TFleetLoad load;
    const THalvekResult reloaded = RunRequest(
        [&] {
            load = core.fleet.load();
            return load.result;
        },
        &form);
    painter.stop();
    ASSERT_TRUE(reloaded.success);
    EXPECT_GT(paints, 5);
    EXPECT_TRUE(heldStill);

    // The new fleet is taken on this thread; the rows then point into it.
    core.fleet.apply(load);
    form.gridModel()->setFleet();
    zentra::test::Part<QTableView>(form, "grid")->viewport()->repaint();
    ASSERT_EQ(model.rowCount(), 250);
    for (int row = 0; row < model.rowCount(); ++row) {
        const TCar* car = model.vehicleAt(row);
        ASSERT_NE(car, nullptr) << row;
        EXPECT_EQ(model.cell(row, 0), ToQ(car->plate_number));
    }
    form.sorting()->gridHeaderSort(2);
    EXPECT_EQ(form.sorting()->SortMarks[2], TGridSorting::kSortDescending);
    core.fleet.logOut();
}

} // namespace
