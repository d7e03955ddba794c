// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/exchange/Support.h"
#include "tests/support/CliRun.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <zip.h>

using zentra::test::CliRun;
using zentra::test::ModelName;
using zentra::test::Scratch;
using zentra::test::ServerProcess;

namespace {

// zentra-cli with the arguments, the password in the environment; with
// `fileSizeLimit`, no file it writes may grow past that many bytes, as on a
// full disk.
CliRun cli(const std::vector<std::string>& args, const std::string& password, const std::string& apiUrl = {},
           long fileSizeLimit = 0) {
    // Every run sends its stderr to the same scratch file stderr.txt, so runs are made one after
    // another. A nonzero fileSizeLimit caps each file the CLI writes, which the export-failure
    // test uses to imitate a full disk.
    return zentra::test::RunCli(ZENTRA_CLI_PATH, args, password, Scratch("stderr.txt").string(), apiUrl, fileSizeLimit);
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream iterator is at its end at once.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The unpacked size of a workbook's first sheet.
long sheetBytes(const std::string& path) {
    // The stat is taken while the archive is open, and zip_discard then closes it without writing
    // anything back. stat.size is the entry's unpacked size. The function returns -1 when the file
    // won't open or has no first sheet, which also makes the ASSERT_LT in the export test fail.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool found = zip != nullptr && zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &stat) == 0;
    if (zip != nullptr) {
        zip_discard(zip);
    }
    return found ? static_cast<long>(stat.size) : -1;
}

// Splits on '\n' and drops one trailing '\r', so CRLF and LF output compare alike. getline adds no
// empty line for a final newline: "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        all.push_back(line);
    }
    return all;
}

class Cli : public ::testing::Test {
protected:
    // One server serves the whole suite and is seeded with 30 demo vehicles. Those 30 show up in
    // "已写出 30 辆车" and in the 31 listed lines once the header is counted. ZENTRA_API_URL is
    // exported for the CLI child processes.
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "30"});
        ::setenv("ZENTRA_API_URL", s_server->apiUrl().c_str(), 1);
        // The locates' log goes into the scratch folder, not the user's.
        ::setenv("XDG_DATA_HOME", Scratch("data").c_str(), 1);
    }
    static void TearDownTestSuite() { s_server.reset(); }
    // The in-process core talks to the same server, so tests can use it to check what the CLI did.
    void SetUp() override { Halvek::SetApiBaseUrl(s_server->apiUrl()); }
    // Logs core out after each test so one test's login does not carry into the next.
    void TearDown() override { core.fleet.logOut(); }
    static std::unique_ptr<ServerProcess> s_server;
};

std::unique_ptr<ServerProcess> Cli::s_server;

TEST_F(Cli, UsageErrorsARefusedLoginAndANetworkFailureExitWithTwo) {
    // Every argument list here must be rejected as a usage error. None may reach the service: each
    // exits 2 with "用法" on stderr and nothing on stdout.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"export", "f.csv"},
        {"--user", "demo"},
        {"--user", "demo", "export"},
        {"--user", "demo", "export", "f.txt"},
        {"--user", "demo", "list", "--field", "备注"},
        {"--user", "demo", "list", "--dry-run"},
        {"--user", "demo", "remove", "f.csv"},
        {"--user", "demo", "--password", "x", "list"},
        {"--user", "demo", "locate"},
        {"--user", "demo", "list", "--yes"},
        {"--user", "demo", "export", "f.csv", "--yes"},
    };
    for (const auto& args : usage) {
        const CliRun run = cli(args, "demo123");
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_NE(run.err.find("用法"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // A wrong password also exits 2. Its stderr must be exactly the text ErrorText gives for the
    // same refused login, checked in-process, plus a newline.
    const CliRun refused = cli({"--user", "demo", "list"}, "wrong");
    EXPECT_EQ(refused.status, 2);
    const Halvek::THalvekResult login = core.session.verify(Halvek::kVerifyUser, "demo", "wrong");
    EXPECT_EQ(refused.err, Halvek::ErrorText(login, false) + "\n") << "the error box's text";

    // Nothing listens on the port of a server that stopped.
    const std::string gone = [] {
        ServerProcess stopped;
        const std::string url = stopped.apiUrl();
        stopped.stop();
        return url;
    }();
    const CliRun offline = cli({"--user", "demo", "list"}, "demo123", gone);
    EXPECT_EQ(offline.status, 2);
    EXPECT_EQ(offline.err, Halvek::ErrorText(Halvek::NetworkFailure(), false) + "\n");
    EXPECT_TRUE(offline.out.empty());
}

TEST_F(Cli, ExportListAndImport) {
    // A .xlsx target is accepted by export, and the report counts all 30 seeded vehicles.
    const CliRun exported = cli({"--user", "demo", "export", Scratch("demo.xlsx").string()}, "demo123");
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "已写出 30 辆车\n");

    const CliRun listed = cli({"--user", "demo", "list"}, "demo123");
    EXPECT_EQ(listed.status, 0) << listed.err;
    const auto all = lines(listed.out);
    // The listing has 31 lines: a header, then one line per seeded vehicle.
    ASSERT_EQ(all.size(), 31u);
    EXPECT_EQ(all[0], "车牌号码,车辆信息,司机信息,随车手机,当前位置,定位时间,期望流向,服务状态");
    // The plate is the first comma-separated cell of the first data row. Searching for it in the
    // 车牌号码 field must return just the header and that row.
    const std::string plate = all[1].substr(0, all[1].find(','));
    const CliRun found = cli({"--user", "demo", "list", "--search", plate, "--field", "车牌号码"}, "demo123");
    EXPECT_EQ(lines(found.out), (std::vector<std::string>{all[0], all[1]}));

    // A freshly signed-up account, so the imports below start from an empty fleet.
    const std::string account = zentra::test::SignUp(*s_server, "clinew", "13500000011");
    const std::string file = Scratch("mixed.csv").string();
    std::ofstream(file, std::ios::binary)
        << "车牌号码,随车手机,司机信息,拖挂及轮轴,货厢结构,车长,吨位,备注\n"
        << "京K00001,13800000001,甲," << ModelName(1) << "," << ModelName(2) << ",6.8,10,\n"
        << "京K0002,13800000002,乙," << ModelName(1) << "," << ModelName(2) << ",6.8,10,\n"
        << "京K00003,13800000003,丙,," << ModelName(2) << ",6.8,10,\n";

    // A dry run still exits 1 when any row is refused. It prints one line per refusal and then a
    // summary of how many rows could be saved.
    const CliRun dry = cli({"--user", "clinew", "import", file, "--dry-run"}, "pw-clinew");
    EXPECT_EQ(dry.status, 1) << dry.err;
    EXPECT_EQ(lines(dry.out), (std::vector<std::string>{"第 3 行, 京K0002: 车牌号码格式不正确!",
                                                        "第 4 行, 京K00003: 请选择车型! 拖挂轮轴和货厢结构为必填项!",
                                                        "可保存 1 行, 拒绝 2 行"}));
    EXPECT_TRUE(core.list().cars->empty()) << "a dry run sends nothing";

    // The real run saves only the valid row, and the refusals still make it exit 1. Afterwards the
    // listed fleet holds only 京K00001.
    const CliRun real = cli({"--user", "clinew", "import", file}, "pw-clinew");
    EXPECT_EQ(real.status, 1) << real.err;
    ASSERT_FALSE(lines(real.out).empty());
    EXPECT_EQ(lines(real.out).back(), "已保存 1 行, 拒绝 2 行");
    const Halvek::TCars& after = core.list();
    ASSERT_EQ(after.cars->size(), 1u);
    EXPECT_EQ(after.cars->front()->plate_number, "京K00001");

    // The file is rewritten with a single valid new vehicle. With no refusal the import exits 0.
    std::ofstream(file, std::ios::binary)
        << "车牌号码,随车手机,司机信息,拖挂及轮轴,货厢结构,车长,吨位\n"
        << "京K00004,13800000004,丁," << ModelName(1) << "," << ModelName(2) << ",6.8,10\n";
    const CliRun clean = cli({"--user", "clinew", "import", file}, "pw-clinew");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "已保存 1 行, 拒绝 0 行\n");
}

TEST_F(Cli, LocateAndAuthorisePrintOneLinePerVehicleInTheOrderGiven) {
    // Picks plates straight from the server's database by locate_status, in id order. Two plates
    // come from status "1" for locating, and one from status "0" for authorising.
    const auto plateAt = [&](const char* status, int offset) {
        return s_server->queryText(
            "SELECT plate_number FROM vehicles WHERE locate_status = ? ORDER BY id LIMIT 1 OFFSET ?",
            {status, std::to_string(offset)});
    };
    // Combines locate_count and location into one text, so any locate that reaches the server
    // changes it.
    const auto located = [&](const std::string& plate) {
        return s_server->queryText("SELECT locate_count || ' ' || location FROM vehicles WHERE plate_number = ?",
                                   {plate});
    };
    const std::string first = plateAt("1", 0);
    const std::string second = plateAt("1", 1);
    const std::string before = located(first);

    // No terminal to ask on and no --yes: nothing goes out.
    const CliRun unasked = cli({"--user", "demo", "locate", first}, "demo123");
    EXPECT_EQ(unasked.status, 2);
    EXPECT_NE(unasked.err.find("--yes"), std::string::npos) << unasked.err;
    EXPECT_TRUE(unasked.out.empty());
    EXPECT_EQ(located(first), before);

    // Three plates are given, the middle one unknown. The output must follow the argument order.
    // One failure sets the status to 1 while the other two vehicles are still located.
    const CliRun run = cli({"--user", "demo", "locate", second, "京X00000", first, "--yes"}, "demo123");
    EXPECT_EQ(run.status, 1) << run.err;
    const auto place = [&](const std::string& plate) {
        return s_server->queryText("SELECT location FROM vehicles WHERE plate_number = ?", {plate});
    };
    EXPECT_EQ(lines(run.out),
              (std::vector<std::string>{second + ": " + place(second), "京X00000: 车辆不存在[错误代码:302]",
                                        first + ": " + place(first)}));
    // The first plate's count or location has now moved, so the locate reached the server.
    EXPECT_NE(located(first), before);

    // A vehicle in status "0" is authorised with --yes, which exits 0 and prints one line naming
    // that plate.
    const std::string waiting = plateAt("0", 0);
    const CliRun authorised = cli({"--user", "demo", "authorise", waiting, "--yes"}, "demo123");
    EXPECT_EQ(authorised.status, 0) << authorised.err;
    EXPECT_EQ(authorised.out, waiting + ": 定位授权短信已发送,同意请回复Y\n");
}

TEST_F(Cli, ImportWithUpdateChangesTheFleetsVehiclesAndSkipsTheUnchanged) {
    // Two vehicles are added whose mobiles end in the plate's last digit, giving 13700000001 and
    // 13700000002.
    const std::string account = zentra::test::SignUp(*s_server, "cliupdate", "13500000021");
    for (const char* plate : {"京U00001", "京U00002"}) {
        const std::string mobile = std::string("1370000000") + std::string(plate).back();
        ASSERT_TRUE(
            Halvek::SaveCar(core.session, zentra::test::ValidCar(account, plate, mobile), Halvek::kModeAdd).success);
    }
    const std::string file = Scratch("update.csv").string();
    ASSERT_EQ(cli({"--user", "cliupdate", "export", file}, "pw-cliupdate").status, 0);
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Only the first "老车" in the exported text is replaced, which changes the driver of exactly
    // one row. The loop at the end of the test checks that every other car keeps "老车".
    const std::size_t driver = text.find("老车");
    ASSERT_NE(driver, std::string::npos);
    text.replace(driver, std::string("老车").size(), "新车");
    std::ofstream(file, std::ios::binary) << text;
    const auto rows = lines(text);
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [](const std::string& row) { return row.find("新车") != std::string::npos; });
    const std::string plate = at->substr(0, at->find(','));
    const std::string number = std::to_string(at - rows.begin() + 1);

    const CliRun refused = cli({"--user", "cliupdate", "import", file, "--dry-run"}, "pw-cliupdate");
    EXPECT_EQ(refused.status, 1) << "without --update both are duplicates";
    EXPECT_EQ(lines(refused.out).back(), "可保存 0 行, 拒绝 2 行");

    // With --update, the changed row prints one line giving the field, its old value and its new
    // value. The untouched row counts as skipped, not refused, so the exit is 0.
    const CliRun updated = cli({"--user", "cliupdate", "import", file, "--update"}, "pw-cliupdate");
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(lines(updated.out),
              (std::vector<std::string>{"第 " + number + " 行, " + plate + ": 更新 司机信息 老车 → 新车",
                                        "已保存 1 行, 跳过 1 行, 拒绝 0 行"}));
    // Reloads the fleet from the service so the loop checks the saved drivers rather than what the
    // CLI printed.
    core.list();
    for (const auto& car : *core.store.cars()->cars) {
        EXPECT_EQ(car->driver_name, car->plate_number == plate ? "新车" : "老车") << car->plate_number;
    }
}

TEST_F(Cli, AnExportThatCannotBeWrittenSaysSoAndKeepsTheEarlierFile) {
    // Each format is first exported normally, giving a reference copy. It is then exported again
    // under size limits that make writing fail. Each failing run must exit 2, print no success
    // line, name the file, say the earlier file was left alone, and leave it byte for byte as
    // before.
    for (const char* name : {"limited.csv", "limited.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string file = Scratch(name).string();
        ASSERT_EQ(cli({"--user", "demo", "export", file}, "demo123").status, 0);
        const std::string before = readAll(file);
        const auto size = static_cast<long>(before.size());
        // Half the file; for a workbook also a limit the packed file fits
        // under but its sheet, which the library writes to a temporary file
        // first, does not: the library then packs a cut sheet without a word.
        std::vector<long> limits{size / 2};
        // This assertion guarantees the sheet unpacks to more than the second limit. Without it,
        // that limit would not exercise a cut sheet hidden inside a packed file that still fits.
        if (std::string_view(name).ends_with(".xlsx")) {
            ASSERT_LT(size + 1024, sheetBytes(file));
            limits.push_back(size + 1024);
        }
        for (const long limit : limits) {
            const CliRun run = cli({"--user", "demo", "export", file}, "demo123", {}, limit);
            EXPECT_EQ(run.status, 2) << limit;
            EXPECT_EQ(run.out.find("已写出"), std::string::npos) << run.out;
            EXPECT_NE(run.err.find("无法写入文件: " + file), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("原来的文件没有改动"), std::string::npos) << run.err;
            EXPECT_EQ(readAll(file), before) << "the earlier file, byte for byte";
        }
        // No entry in the scratch folder may begin with "." followed by the file's name.
        // rfind(prefix, 0) == 0 is a starts-with test.
        for (const auto& entry : std::filesystem::directory_iterator(Scratch(name).parent_path())) {
            EXPECT_NE(entry.path().filename().string().rfind("." + std::string(name), 0), 0u)
                << "a temporary file is left: " << entry.path();
        }
    }
}

TEST_F(Cli, TextsFromAFileOrTheServiceReachTheTerminalEscaped) {
    const std::string file = Scratch("escapes.csv").string();
    std::ofstream(file, std::ios::binary) << "车牌号码,随车手机,司机信息,拖挂及轮轴,货厢结构,车长,吨位\n"
                                          << "京\x1B]0;owned\x07"
                                             "A1\xC2\x9B"
                                             "2J,13800000001,甲,,,6.8,10\n";
    const CliRun imported = cli({"--user", "demo", "import", file, "--dry-run"}, "demo123");
    EXPECT_EQ(imported.status, 1) << imported.err;
    EXPECT_EQ(lines(imported.out).front(), "第 2 行, 京\\x1B]0;owned\\x07A1\\u009B2J: 车牌号码格式不正确!");

    // A plate typed on the command line carrying ESC must be echoed back escaped in the locate
    // output.
    const CliRun located = cli({"--user", "demo", "locate", "京A\x1B[2J0", "--yes"}, "demo123");
    EXPECT_NE(located.out.find("京A\\x1B[2J0: "), std::string::npos) << located.out;
    for (const CliRun* run : {&imported, &located}) {
        for (const char c : run->out + run->err) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7F))
                << "a control character: " << static_cast<int>(byte);
        }
        EXPECT_EQ((run->out + run->err).find("\xC2\x9B"), std::string::npos) << "the 8-bit CSI";
    }
}

} // namespace
