// SPDX-License-Identifier: Apache-2.0
#include "exchange/FleetExchange.h"

#include "exchange/Sheet.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/exchange/Support.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/VehicleRules.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace Zentra::Exchange;
using zentra::test::ModelName;
using zentra::test::Scratch;
using zentra::test::ServerProcess;
using zentra::test::ToGbk;

namespace {

// Returns raw pointers borrowed from the store's unique_ptrs. They are read right away, before the
// store changes.
std::vector<const Halvek::TCar*> currentFleet() {
    std::vector<const Halvek::TCar*> cars;
    for (auto& car : *core.store.cars()->cars) {
        cars.push_back(car.get());
    }
    return cars;
}

// What an import must carry over, by plate.
std::map<std::string, std::vector<std::string>> byPlate(const std::vector<const Halvek::TCar*>& cars) {
    // Holds fifteen fields per plate. The tests read them by index: 0 mobile, 1 driver, 2 expected
    // flow, 14 description. register_contact_number is left out so that fleets of different
    // accounts can compare equal. When a plate appears twice, the later car overwrites the earlier
    // one.
    std::map<std::string, std::vector<std::string>> fields;
    for (const Halvek::TCar* car : cars) {
        fields[car->plate_number] = {car->locate_number,    car->driver_name, car->expected_flow, car->driver_gender,
                                     car->driver_id_number, car->model_1,     car->model_2,       car->model_3,
                                     car->model_4,          car->length,      car->width,         car->height,
                                     car->tonnage,          car->volume,      car->description};
    }
    return fields;
}

class FleetExchange : public ::testing::Test {
protected:
    // One server is shared by the whole suite, with 30 seeded demo vehicles. Each test signs up
    // its own accounts, so their fleets do not overlap.
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "30"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override { Halvek::SetApiBaseUrl(s_server->apiUrl()); }
    void TearDown() override { core.fleet.logOut(); }

    // Every row of the plan sent; the refusals by row number.
    static std::map<long long, std::string> importAll(ImportPlan& plan) {
        std::map<long long, std::string> refused;
        for (ImportRow& row : plan.rows) {
            if (row.refusal.empty()) {
                SendRow(core.session, row);
            }
            if (!row.refusal.empty()) {
                refused[row.number] = row.refusal;
            }
        }
        for (Halvek::TSaveOutcome& save : TakeSaved(plan)) {
            core.fleet.apply(save);
        }
        return refused;
    }

    static std::unique_ptr<ServerProcess> s_server;
};

std::unique_ptr<ServerProcess> FleetExchange::s_server;

TEST_F(FleetExchange, ExportThenImportIntoAFreshAccountKeepsEveryField) {
    const std::string demo = zentra::test::LogInDemo();
    // Texts a spreadsheet would bend: a long number, formula-looking and
    // quoted remarks, an empty flow.
    Halvek::TCar awkward;
    // The car belongs to the demo account, so it joins the 30 seeded cars.
    awkward.register_contact_number = demo;
    awkward.plate_number = "粤B0A1C2";
    awkward.locate_number = "13912345678";
    awkward.driver_name = "-王@五";
    awkward.driver_gender = "女";
    awkward.driver_id_number = "440301199001011234";
    awkward.model_1 = Zentra::ModelGroupEntries(1)[1].code;
    awkward.model_2 = Zentra::ModelGroupEntries(2)[2].code;
    awkward.model_4 = Zentra::ModelGroupEntries(4)[3].code;
    awkward.length = "9.6";
    awkward.width = "2.3";
    awkward.height = "0012";
    awkward.tonnage = "15";
    awkward.volume = "45.5";
    awkward.description = "@老客户 - 冷链";
    // After saving and logging in again, the demo fleet must hold 31 cars, the seeded 30 plus this
    // one.
    ASSERT_TRUE(Halvek::SaveCar(core.session, awkward, Halvek::kModeAdd).success);
    zentra::test::LogInDemo();
    const auto original = byPlate(currentFleet());
    ASSERT_EQ(original.size(), 31u);

    const struct {
        const char* file;
        const char* user;
        const char* mobile;
    } cases[] = {{"fleet.csv", "roundcsv", "13500000001"}, {"fleet.xlsx", "roundxlsx", "13500000002"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The export reads the demo fleet, so each case logs in as demo first. The import then
        // goes into a new account, one per format.
        zentra::test::LogInDemo();
        const ExportOutcome exported = ExportCars(currentFleet(), Scratch(c.file).string());
        ASSERT_TRUE(exported.ok) << exported.error;
        EXPECT_EQ(exported.written, 31);

        const std::string account = zentra::test::SignUp(*s_server, c.user, c.mobile);
        ImportPlan plan = PlanImport(Scratch(c.file).string(), core.store, account);
        ASSERT_TRUE(plan.ok) << plan.error;
        // An empty map means every row was saved. The fleet must then equal the original both in
        // memory and after a fresh listing from the service.
        EXPECT_EQ(importAll(plan), (std::map<long long, std::string>{}));
        const auto inserted = byPlate(currentFleet());
        EXPECT_EQ(inserted, original) << "the fleet in memory as the editor leaves it";

        core.list();
        EXPECT_EQ(byPlate(currentFleet()), original) << "the fleet as the service lists it";
    }
}

TEST_F(FleetExchange, BadRowsAreReportedWithTheEditorsMessagesAndTheRestSaved) {
    const std::string account = zentra::test::SignUp(*s_server, "badrows", "13500000003");
    const Halvek::TCar existing = zentra::test::ValidCar(account, "京F00001", "13700000001");
    const Halvek::THalvekResult added = Halvek::SaveCar(core.session, existing, Halvek::kModeAdd);
    ASSERT_TRUE(added.success) << Halvek::ErrorText(added, true);
    core.list();

    const std::string m1 = ModelName(1);
    const std::string m2 = ModelName(2);
    // Columns in another order than the export's, and one the import ignores.
    std::string csv =
        "备注,吨位,车长,货厢结构,拖挂及轮轴,司机信息,随车手机,车牌号码,期望流向,服务状态,车高,身份证号\r\n";
    const auto row = [&](const std::string& plate, const std::string& mobile, const std::string& driver,
                         const std::string& model1, const std::string& flow = "", const std::string& memo = "",
                         const std::string& length = "6.8", const std::string& height = "2.5",
                         const std::string& id = "") {
        csv += memo + ",10," + length + "," + m2 + "," + model1 + "," + driver + "," + mobile + "," + plate + ",\"" +
               flow + "\",已注册," + height + "," + id + "\r\n";
    };
    row("京G00001", "13700000011", "甲", m1, "北京市,河北省");      // 2: saved
    row("京G0001", "13700000012", "乙", m1);                        // 3: bad plate
    row("京G00003", "13700000013", "  ", m1);                       // 4: no driver
    row("京G00004", "13700000014", "丁", "不存在的车型");           // 5: unknown model
    row("京G00001", "13700000015", "戊", m1);                       // 6: same plate as row 2
    row("京F00001", "13700000016", "己", m1);                       // 7: already in the fleet
    row("京G00007", "13700000011", "庚", m1);                       // 8: same mobile as row 2
    row("京G00008", "13700000018", "辛", m1, "", "带;分号");        // 9: bad character in the memo
    row("京G00009", "13700000019", "壬", m1, "火星");               // 10: no such region
    row("京G00010", "13700000020", "癸", m1, "全国");               // 11: saved
    row("京G00011", "13700000021", "子", m1, "", "", "6.8", "abc"); // 12: a height of letters
    row("京G00012", "13700000022", "丑", m1, "", "", "7.1");        // 13: a length no menu offers
    row("京G00013", "13700000023", "寅", m1, "", "备注,有逗号");    // 14: a comma without quotes
    row("京G00014", "1370000002", "卯", m1);                        // 15: a mobile of 10 digits
    row("京G00015", "13700000025", "辰", m1, "", "", "6.8", "2.5", "110105194912310021"); // 16: wrong check
    row("京G00016", "13700000026", "巳", m1, "", "", "6.8", "2.5", "11010519491231002X"); // 17: saved
    // The bad-character refusal lists every character of kBadChars, so the expected text is built
    // from that same constant.
    const std::string bad = std::string("备注内容中包含以下字符 [") + std::string(Zentra::kBadChars) + "]";
    const std::map<long long, std::string> expected = {
        {3, "车牌号码格式不正确!"},
        {4, "请输入随车司机!"},
        {5, "请选择车型!\r\n\r\n拖挂轮轴和货厢结构为必填项!"},
        {6, "车牌号码已经添加!"},
        {7, "车牌号码已经添加!"},
        {8, "随车手机已经添加!"},
        {9, bad},
        {10, "期望流向中的地区不存在: 火星"},
        {12, "车高只能填写数字,最多两位小数!"},
        {13, "车长只能选择列表中的数值!"},
        {14, std::string(kExtraFields)},
        {15, "随车手机必须是以1开头的11位数字!"},
        {16, "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!"},
    };

    // The same rows are written in GBK and in UTF-8. Planning both must yield equal cars and equal
    // refusals row by row.
    std::ofstream(Scratch("bad-gbk.csv"), std::ios::binary) << ToGbk(csv);
    std::ofstream(Scratch("bad.csv"), std::ios::binary) << csv;
    ImportPlan gbk = PlanImport(Scratch("bad-gbk.csv").string(), core.store, account);
    ImportPlan plan = PlanImport(Scratch("bad.csv").string(), core.store, account);
    ASSERT_TRUE(gbk.ok) << gbk.error;
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_EQ(gbk.rows.size(), plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        EXPECT_EQ(byPlate({&gbk.rows[i].car}), byPlate({&plan.rows[i].car})) << "GBK reads as UTF-8, row " << i;
        EXPECT_EQ(gbk.rows[i].refusal, plan.rows[i].refusal);
    }
    EXPECT_EQ(plan.ready(), 3);

    EXPECT_EQ(importAll(plan), expected);
    core.list();
    const auto saved = byPlate(currentFleet());
    // Four cars end up in the fleet: 京F00001 plus the three imported.
    EXPECT_EQ(saved.size(), 4u);
    ASSERT_TRUE(saved.count("京G00001"));
    // Index 2 is expected_flow, which is stored exactly as written in the file.
    EXPECT_EQ(saved.at("京G00001")[2], "北京市,河北省");
    EXPECT_EQ(saved.at("京G00010")[2], "全国");

    // Run again, as after an interruption: nothing is sent twice.
    ImportPlan again = PlanImport(Scratch("bad.csv").string(), core.store, account);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.ready(), 0);
    EXPECT_EQ(again.rows[0].refusal, "车牌号码已经添加!");
    EXPECT_EQ(again.rows[9].refusal, "车牌号码已经添加!");
}

TEST_F(FleetExchange, AServiceRefusalIsTheRowsReason) {
    const std::string account = zentra::test::SignUp(*s_server, "refusal", "13500000004");
    // One row is sent directly. Its gender passes no editor rule but fails on the service, so
    // SendRow must report failure, leave saved false, store ErrorText(result, true) as the
    // refusal, and put no car into the store.
    ImportRow row;
    row.number = 2;
    row.car = zentra::test::ValidCar(account, "京H00001", "13700000031");
    row.car.driver_gender = "未知"; // the service's own check, not the editor's
    const Halvek::THalvekResult result = SendRow(core.session, row);
    ASSERT_FALSE(result.success);
    EXPECT_FALSE(row.saved);
    EXPECT_EQ(row.refusal, Halvek::ErrorText(result, true));
    EXPECT_EQ(core.store.find("京H00001"), nullptr);
}

TEST_F(FleetExchange, AFileWithoutTheColumnsTheRulesNeedIsRefusedWhole) {
    const std::string account = zentra::test::SignUp(*s_server, "columns", "13500000005");
    // The message lists the missing columns in this order.
    std::ofstream(Scratch("columns.csv"), std::ios::binary) << "车牌号码,司机信息,备注\r\n京A12345,甲,\r\n";
    const ImportPlan plan = PlanImport(Scratch("columns.csv").string(), core.store, account);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.error, "文件缺少以下列: 随车手机, 拖挂及轮轴, 货厢结构, 车长, 吨位");
    // A file holding only a UTF-8 byte order mark, with no header row, is refused too.
    std::ofstream(Scratch("empty.csv"), std::ios::binary) << "\xEF\xBB\xBF";
    EXPECT_FALSE(PlanImport(Scratch("empty.csv").string(), core.store, account).ok);
}

} // namespace

namespace {

// Returns the position in the header row, which is the sheet's first row, of the field's caption
// as Caption gives it.
std::size_t columnOf(const std::vector<Zentra::Exchange::SheetRow>& sheet, Zentra::CarField field) {
    const auto& header = sheet.front().cells;
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), Zentra::Caption(field)) - header.begin());
}

// Cells of an exported file edited as in a spreadsheet: by plate and column.
void setCell(std::vector<Zentra::Exchange::SheetRow>& sheet, const std::string& plate, Zentra::CarField field,
             const std::string& text) {
    // Edits the first row whose plate cell matches. The header row is scanned too, but its plate
    // cell holds the caption.
    const std::size_t plateColumn = columnOf(sheet, Zentra::CarField::plate);
    for (auto& row : sheet) {
        if (row.cells[plateColumn] == plate) {
            row.cells[columnOf(sheet, field)] = text;
            return;
        }
    }
    ADD_FAILURE() << plate << " is not in the file";
}

// An import sent after the token expired: the rows refused as not logged in
// go again after one new login, and each lands once.
TEST(FleetExchangeSession, AnImportAfterTheTokenExpiredSavesEveryRowOnce) {
    // This test runs its own server seeded with one vehicle, apart from the fixture's shared one.
    ServerProcess server({"--seed-demo", "1"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    const std::string account = zentra::test::LogInDemo();
    ImportPlan plan;
    plan.ok = true;
    // Builds eight rows numbered 2 to 9, with plates 津E00000 to 津E00007 and mobiles 13700000200 to
    // 13700000207.
    for (int i = 0; i < 8; ++i) {
        ImportRow row;
        row.number = i + 2;
        row.car = zentra::test::ValidCar(account, "津E0000" + std::to_string(i), "1370000020" + std::to_string(i));
        plan.rows.push_back(std::move(row));
    }
    // Ages every token by 25 hours before sending. sendRows must still report success, mark each
    // row saved, and leave exactly 8 matching plates on the server, so no row lands twice.
    server.ageTokens(std::chrono::hours(25)); // past a day's idle time
    const Halvek::THalvekResult sent = core.sendRows(plan);
    EXPECT_TRUE(sent.success) << sent.code << sent.message;
    for (const ImportRow& row : plan.rows) {
        EXPECT_TRUE(row.saved) << row.car.plate_number << ": " << row.refusal;
    }
    EXPECT_EQ(server.queryText("SELECT count(*) FROM vehicles WHERE plate_number LIKE '津E%'"), "8");
    // This test has no fixture TearDown, so it logs core out itself.
    core.fleet.logOut();
}

} // namespace

TEST_F(FleetExchange, AnUpdateImportChangesExactlyTheChangedFields) {
    using Zentra::CarField;
    const std::string account = zentra::test::SignUp(*s_server, "updater", "13500000031");
    const std::vector<std::string> plates{"沪A10001", "沪A10002", "沪A10003", "沪A10004"};
    // Four cars with mobiles 13600000000 to 13600000003, descriptions 备注0 to 备注3, and the same
    // flow "130100".
    for (std::size_t i = 0; i < plates.size(); ++i) {
        Halvek::TCar car = zentra::test::ValidCar(account, plates[i], "1360000000" + std::to_string(i));
        car.description = "备注" + std::to_string(i);
        car.expected_flow = "130100";
        ASSERT_TRUE(Halvek::SaveCar(core.session, car, Halvek::kModeAdd).success);
    }
    core.list();
    const auto before = byPlate(currentFleet());
    // Exports the fleet and reads it back as sheet rows with kColumns. The header comes first, and
    // each row keeps its file line number.
    ASSERT_TRUE(ExportCars(currentFleet(), Scratch("update.csv").string()).ok);
    std::string error;
    std::vector<Zentra::Exchange::SheetRow> sheet =
        *Zentra::Exchange::ReadSheet(Scratch("update.csv").string(), kColumns, error);

    setCell(sheet, "沪A10001", CarField::driver, "新司机");
    setCell(sheet, "沪A10001", CarField::memo, "改过的备注");
    setCell(sheet, "沪A10002", CarField::mobile, "13611112222");
    setCell(sheet, "沪A10004", CarField::mobile, "13600000000"); // 沪A10001's
    // 沪A10003 stays as exported; a new vehicle joins.
    Zentra::Exchange::SheetRow added = *std::find_if(sheet.begin(), sheet.end(), [](const auto& row) {
        return std::find(row.cells.begin(), row.cells.end(), "沪A10003") != row.cells.end();
    });
    added.number = sheet.back().number + 1;
    sheet.push_back(added);
    sheet.back().cells[columnOf(sheet, CarField::plate)] = "沪A10005";
    sheet.back().cells[columnOf(sheet, CarField::mobile)] = "13633334444";

    // Without updates a plate the fleet has is a duplicate, as before.
    const ImportPlan plain = PlanImport(sheet, core.store, account);
    // Without the update flag, each of the four exported rows, rows[0] to rows[3], is refused as a
    // taken plate.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(plain.rows[i - 1].refusal, Zentra::RuleMessage(Zentra::Rule::plateTaken)) << i;
    }

    ImportPlan plan = PlanImport(sheet, core.store, account, true);
    ASSERT_TRUE(plan.ok) << plan.error;
    std::map<std::string, const ImportRow*> rows;
    for (const ImportRow& row : plan.rows) {
        rows[row.car.plate_number] = &row;
    }
    // Turns a plate's FieldChange list into tuples of field, before and after, so whole lists can
    // be compared in order.
    const auto changes = [&](const std::string& plate) {
        std::vector<std::tuple<CarField, std::string, std::string>> out;
        for (const FieldChange& change : rows.at(plate)->changes) {
            out.emplace_back(change.field, change.before, change.after);
        }
        return out;
    };
    using Changes = std::vector<std::tuple<CarField, std::string, std::string>>;
    EXPECT_EQ(changes("沪A10001"),
              (Changes{{CarField::driver, "老车", "新司机"}, {CarField::memo, "备注0", "改过的备注"}}));
    EXPECT_EQ(changes("沪A10002"), (Changes{{CarField::mobile, "13600000001", "13611112222"}}));
    EXPECT_TRUE(rows.at("沪A10003")->skipped());
    // 沪A10004 asks for 沪A10001's mobile, and the refusal reuses the change-mobile dialog's
    // wording.
    EXPECT_EQ(rows.at("沪A10004")->refusal, "随车手机已经添加") << "the change-mobile dialog's rule";
    EXPECT_FALSE(rows.at("沪A10005")->update);
    // Three rows are ready: two updates (沪A10001, 沪A10002) and one add (沪A10005). 沪A10003 is
    // skipped and 沪A10004 is refused.
    EXPECT_EQ(plan.ready(), 3);
    EXPECT_EQ(plan.skipped(), 1);

    const Halvek::THalvekResult sent = core.sendRows(plan);
    EXPECT_TRUE(sent.success) << sent.message;
    // The expected fleet is the old one with the three edits applied at indexes 1 (driver), 14
    // (description) and 0 (mobile). It also gains 沪A10005, a copy of 沪A10003 with a new mobile.
    auto expected = before;
    expected["沪A10001"][1] = "新司机";
    expected["沪A10001"][14] = "改过的备注";
    expected["沪A10002"][0] = "13611112222";
    expected["沪A10005"] = expected["沪A10003"];
    expected["沪A10005"][0] = "13633334444";
    EXPECT_EQ(byPlate(currentFleet()), expected) << "the fleet in memory as the editor leaves it";
    core.list();
    EXPECT_EQ(byPlate(currentFleet()), expected) << "the fleet as the service lists it";
}
