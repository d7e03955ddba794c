// SPDX-License-Identifier: Apache-2.0
// zentra-cli: the fleet's export, import and listing without windows, on the
// same library as the fleet window.

#include "exchange/FleetExchange.h"
#include "exchange/Sheet.h"
#include "protocol/Result.h"
#include "service/BatchRequests.h"
#include "service/FleetOperations.h"
#include "service/VehicleRequests.h"
#include "vehicle/Text.h"
#include "vehicle/VehicleRules.h"
#include "watch/LocationLog.h"
#include "watch/Watch.h"

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace Exchange = Zentra::Exchange;
namespace Watch = Zentra::Watch;

// Exit statuses, in the order the usage text lists them: kRefusedRows when the service or the
// import refused some rows or vehicles, kFailure for usage errors, refused logins, network
// failures and declined confirmations.
constexpr int kDone = 0;
constexpr int kRefusedRows = 1;
constexpr int kFailure = 2;

// Every message is Chinese, like the client's: the summaries of an import
// and an export too, not only the usage and the errors.
constexpr std::string_view kUsage = R"(用法:
  zentra-cli --user NAME export FILE
  zentra-cli --user NAME import FILE [--dry-run] [--update]
  zentra-cli --user NAME list [--search TEXT] [--field {fields}]
  zentra-cli --user NAME locate PLATE... [--yes]
  zentra-cli --user NAME authorise PLATE... [--yes]
  zentra-cli --user NAME log [PLATE...] [--since YYYY-MM-DD] [--spend]
  zentra-cli --user NAME watch (PLATE... | --registered) --budget YUAN [--every MINUTES] [--hours HH-HH] [--once]
  zentra-cli --help | --version
FILE 以 .xlsx 或 .csv 结尾。服务地址取自 ZENTRA_API_URL; 密码取自 ZENTRA_PASSWORD, 没有时在终端上输入。
--update 让文件中车队已有的车牌更新那辆车, 没有变化的行跳过; 不加时这样的行作为重复被拒绝。
locate 定位车辆 (每辆扣费), authorise 发送定位授权短信; 先在终端上确认, --yes 不再询问。
log 列出本机的定位记录, 每次定位一行 (时间、车牌、位置或原因、费用, 偏离流向时加"偏离"); --since 从那天起,
  --spend 改为列出今日和本月的费用, 按车辆和合计 (元)。log 不连接服务。
watch 定时定位所列车辆或全部已注册车辆 (--registered), 今日费用 (窗口和命令行一起) 不超过 --budget 元,
  遇"余额不足"即停; 每 --every 分钟一次 (30 到 1440, 默认 240), 只在 --hours 时段内 (默认 00-24);
  --once 只定位一次后退出。不再询问: 预算就是同意。
退出状态: 0 全部完成, 1 有被拒绝的行或车辆 (或因预算未定位), 2 用法错误、登录被拒绝、网络故障或未确认。
)";

// Everything parse() reads from the command line; each field keeps its default when its option is
// absent. budgetFen stays empty without --budget, and parse refuses watch in that case.
struct Options {
    std::string user;
    std::string command;
    std::string file;
    std::vector<std::string> plates;
    bool dryRun = false;
    bool update = false;
    bool yes = false;
    std::string search;
    std::string field = "全部";
    std::optional<std::int64_t> since;
    bool spend = false;
    bool registered = false;
    std::optional<long long> budgetFen;
    int everyMinutes = 240;
    int fromHour = 0;
    int toHour = 24;
    bool once = false;
    bool watchOption = false; // one of the five above was given
    bool help = false;
    bool version = false;
};

// The usage with the search's own field captions, so the two never drift.
std::string usageText() {
    // Joins the captions with '|', so captions A, B and C give "A|B|C", which then fills the
    // {fields} slot of the list line.
    std::string fields;
    for (const Zentra::SearchChoice& choice : Zentra::SearchChoices()) {
        fields += (fields.empty() ? "" : "|") + std::string(choice.caption);
    }
    std::string text(kUsage);
    const std::string_view slot = "{fields}";
    // kUsage holds "{fields}" exactly once, so find succeeds here and only that occurrence is
    // replaced.
    text.replace(text.find(slot), slot.size(), fields);
    return text;
}

// Prints the reason, when one is given, and the full usage to stderr. It returns kFailure so
// callers can return its result directly as the exit status.
int usage(std::string_view why) {
    if (!why.empty()) {
        std::cerr << "zentra-cli: " << why << '\n';
    }
    std::cerr << usageText();
    return kFailure;
}

// "06-22": two hours, 00 to 24, not the same; the first may be the later
// one for hours over midnight.
bool parseHours(std::string_view text, Options& options) {
    // Accepts exactly two ASCII digits with a value of 0 to 24. The value is written into options
    // before the range test, so it is stored even when the check fails.
    const auto hour = [](std::string_view digits, int& into) {
        if (digits.size() != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') {
            return false;
        }
        into = (digits[0] - '0') * 10 + (digits[1] - '0');
        return into <= 24;
    };
    // "22-06" passes: 22 < 24, 6 > 0 and they differ, giving hours over midnight. "24-06" fails on
    // the first hour, "06-00" on the second, and "08-08" because the two are equal.
    // Short-circuiting means the second hour is not parsed when the first fails.
    return text.size() == 5 && text[2] == '-' && hour(text.substr(0, 2), options.fromHour) &&
           hour(text.substr(3), options.toHour) && options.fromHour < 24 && options.toHour > 0 &&
           options.fromHour != options.toHour;
}

// A single pass over argv: options may appear anywhere, and the other words are kept in order, the
// first being the command. It returns nullopt with why set at the first problem. --help and
// --version return at once and skip every later check, --user included.
std::optional<Options> parse(int argc, char** argv, std::string& why) {
    Options options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop never treats it as a word.
        // The value is taken as it stands even when it starts with "--".
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                why = arg + " 后面缺少值";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--user") {
            if (!value(options.user)) {
                return std::nullopt;
            }
        } else if (arg == "--search") {
            if (!value(options.search)) {
                return std::nullopt;
            }
        } else if (arg == "--field") {
            if (!value(options.field)) {
                return std::nullopt;
            }
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else if (arg == "--version") {
            options.version = true;
            return options;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--update") {
            options.update = true;
        } else if (arg == "--yes") {
            options.yes = true;
        } else if (arg == "--spend") {
            options.spend = true;
        } else if (arg == "--registered" || arg == "--once") {
            (arg == "--once" ? options.once : options.registered) = true;
            options.watchOption = true;
        } else if (arg == "--since" || arg == "--budget" || arg == "--every" || arg == "--hours") {
            std::string text;
            if (!value(text)) {
                return std::nullopt;
            }
            bool good = true;
            if (arg == "--since") {
                options.since = Watch::ParseDay(text);
                good = options.since.has_value();
            } else if (arg == "--budget") {
                options.budgetFen = Watch::ParseYuan(text);
                good = options.budgetFen.has_value() && *options.budgetFen > 0;
            } else if (arg == "--every") {
                // from_chars must use the whole text: "60m" leaves end short of the text's end and
                // fails, and an empty text, a sign or an overflow sets error.
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.everyMinutes);
                good = error == std::errc() && end == text.data() + text.size() &&
                       options.everyMinutes >= Watch::kMinEveryMinutes &&
                       options.everyMinutes <= Watch::kMaxEveryMinutes;
            } else {
                good = parseHours(text, options);
            }
            // --since belongs to log; the other three belong to watch. The flag is set before the
            // value check, but a bad value returns first anyway.
            options.watchOption = options.watchOption || arg != "--since";
            if (!good) {
                why = arg == "--since"    ? "--since 应为 YYYY-MM-DD 形式的日期"
                      : arg == "--budget" ? "--budget 应为大于 0 的金额 (元, 最多两位小数)"
                      : arg == "--every"  ? "--every 应为 30 到 1440 之间的分钟数"
                                          : "--hours 应为 HH-HH 形式, 例如 06-22";
                return std::nullopt;
            }
        } else if (arg.starts_with("--")) {
            why = "不认识的选项 " + arg;
            return std::nullopt;
        } else {
            words.push_back(arg);
        }
    }
    // These checks run after the loop, so the order of the options on the line does not matter.
    if (options.user.empty()) {
        why = "缺少 --user";
        return std::nullopt;
    }
    if (words.empty()) {
        why = "缺少命令";
        return std::nullopt;
    }
    options.command = words[0];
    const bool needsFile = options.command == "export" || options.command == "import";
    const bool onVehicles = options.command == "locate" || options.command == "authorise";
    const bool log = options.command == "log";
    const bool watch = options.command == "watch";
    if (options.command != "list" && !needsFile && !onVehicles && !log && !watch) {
        why = "不认识的命令 " + options.command;
        return std::nullopt;
    }
    // Each option is checked against its command, so a stray option is refused rather than quietly
    // ignored.
    if (options.yes && !onVehicles) {
        why = "--yes 只用于 locate 和 authorise";
        return std::nullopt;
    }
    if ((options.since || options.spend) && !log) {
        why = "--since 和 --spend 只用于 log";
        return std::nullopt;
    }
    if (options.since && options.spend) {
        why = "--spend 列出今日和本月的费用, 不带 --since";
        return std::nullopt;
    }
    if (options.watchOption && !watch) {
        why = "--registered、--budget、--every、--hours 和 --once 只用于 watch";
        return std::nullopt;
    }
    if (log || watch) {
        options.plates.assign(words.begin() + 1, words.end());
        // The comparison is true when neither plates nor --registered are given (true == true) or
        // when both are (false == false). That leaves exactly one of the two.
        if (watch && options.plates.empty() == !options.registered) {
            why = "watch 需要车牌号码或 --registered (二者取一)";
            return std::nullopt;
        }
        if (watch && !options.budgetFen) {
            why = "watch 需要 --budget (每日预算, 元)";
            return std::nullopt;
        }
    } else if (onVehicles) {
        if (words.size() < 2) {
            why = options.command + " 需要至少一个车牌号码";
            return std::nullopt;
        }
        options.plates.assign(words.begin() + 1, words.end());
    } else if (words.size() != (needsFile ? 2u : 1u)) {
        why = needsFile ? options.command + " 需要一个文件名" : "list 不带文件名";
        return std::nullopt;
    }
    if (needsFile) {
        options.file = words[1];
        // The format is chosen from the file name alone. An unknown ending takes the exchange's
        // own message, as in the window.
        if (!Exchange::FormatOf(options.file)) {
            why = Exchange::kUnknownFormat;
            return std::nullopt;
        }
    }
    if (options.dryRun && options.command != "import") {
        why = "--dry-run 只用于 import";
        return std::nullopt;
    }
    if (options.update && options.command != "import") {
        why = "--update 只用于 import";
        return std::nullopt;
    }
    // This is checked for every command, not only list, so a bad --field fails even where it would
    // go unused. The default 全部 must be one of the choices.
    if (Zentra::FindSearchChoice(options.field) == nullptr) {
        why = "不认识的查询字段 " + options.field;
        return std::nullopt;
    }
    return options;
}

// From the environment, or typed on the terminal without echo; never an
// argument, which every user of the machine could read.
std::string password() {
    // A set variable wins even when it is empty, since getenv then returns an empty string, not
    // null.
    if (const char* fromEnvironment = std::getenv("ZENTRA_PASSWORD")) {
        return fromEnvironment;
    }
    std::string typed;
    // Without a terminal, such as piped input, one line is read as it stands, with no prompt.
    if (isatty(STDIN_FILENO) == 0) {
        std::getline(std::cin, typed);
        return typed;
    }
    std::cerr << "密码: " << std::flush;
    termios saved{};
    // Echo is turned off only when the terminal's settings could be read. The saved settings are
    // put back after the line; TCSAFLUSH drops input that has not yet been read.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::getline(std::cin, typed);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    // The Enter key was not echoed, so the cursor is moved to a new line here.
    std::cerr << '\n';
    return typed;
}

// A text from a file or the service as the terminal may show it: control
// characters (C0, DEL, C1) and bytes that are no UTF-8 written as \xHH or
// \uHHHH, so a plate or a message cannot move the cursor, retitle the window
// or hide the lines before it. A message of several lines keeps its line
// breaks (LF, CR LF); a lone CR, which would let a line overwrite itself,
// is escaped.
std::string shown(std::string_view text, bool lines = false) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Printable ASCII is copied unchanged.
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        // This is 1 for LF and 2 for CR LF. A lone CR gives 0, so it falls through and is escaped.
        const std::size_t lineBreak = text[i] == '\n' ? 1 : text.substr(i, 2) == "\r\n" ? 2 : 0;
        if (lines && lineBreak > 0) {
            out.append(text, i, lineBreak);
            i += lineBreak;
            continue;
        }
        // ASCII controls get length 0. For other bytes, a length of 0 is treated as no usable
        // UTF-8 sequence, and the byte is escaped on its own.
        const std::size_t length = byte < 0x80 ? 0 : Zentra::Utf8SequenceLength(text.substr(i));
        const auto second = length == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (length > 0 && !(byte == 0xC2 && second < 0xA0)) {
            out.append(text, i, length);
            i += length;
        } else if (length == 2) {
            out += "\\u00";
            out += kHex[second >> 4];
            out += kHex[second & 0xF];
            i += 2;
        } else {
            // C0 controls, DEL and bytes that start no sequence become \xHH, so ESC is written as
            // \x1B and a tab as \x09.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++i;
        }
    }
    return out;
}

// The text the client's error box shows for the same failure.
int failed(const Halvek::THalvekResult& result) {
    // Passes true to shown, so a message of several lines keeps its line breaks.
    std::cerr << shown(Halvek::ErrorText(result, false), true) << '\n';
    return kFailure;
}

// Pointers into the store's list, not copies. The result is empty when the store has no list, and
// it holds only while the store is unchanged.
std::vector<const Halvek::TCar*> fleetCars(const Halvek::TFleetStore& store) {
    std::vector<const Halvek::TCar*> cars;
    if (const Halvek::TCars* list = store.cars(); list != nullptr && list->cars) {
        cars.reserve(list->cars->size());
        for (const auto& car : *list->cars) {
            cars.push_back(car.get());
        }
    }
    return cars;
}

// Writes the cars of the store that main loaded and applied just before this call.
int exportFleet(const Options& options, const Halvek::TFleetOperations& fleet) {
    const Exchange::ExportOutcome outcome = Exchange::ExportCars(fleetCars(fleet.store()), options.file);
    if (!outcome.ok) {
        std::cerr << shown(outcome.error) << '\n';
        return kFailure;
    }
    std::cout << "已写出 " << outcome.written << " 辆车\n";
    return kDone;
}

// The last line of an import: what was saved (or would be), skipped and
// refused.
std::string summary(const Options& options, long long saved, long long skipped, long long refused) {
    // A dry run without --update, with 3 rows saved and 1 refused, gives "可保存 3 行, 拒绝 1 行". With
    // --update, the skipped count is placed between the two.
    return (options.dryRun ? "可保存 " : "已保存 ") + std::to_string(saved) + " 行, " +
           (options.update ? "跳过 " + std::to_string(skipped) + " 行, " : std::string()) + "拒绝 " +
           std::to_string(refused) + " 行\n";
}

int importFleet(const Options& options, const Halvek::TFleetOperations& fleet) {
    // A plan that fails, such as an unreadable file, returns before anything is sent. The update
    // flag decides whether plates already in the fleet count as updates or as duplicates.
    Exchange::ImportPlan plan =
        Exchange::PlanImport(options.file, fleet.store(), fleet.session().contactNumber(), options.update);
    if (!plan.ok) {
        std::cerr << shown(plan.error) << '\n';
        return kFailure;
    }
    // Six rows at a time; after a network failure the rows sent so far are
    // in the fleet, and running the same file again finds them there.
    const Halvek::THalvekResult sent =
        options.dryRun ? Halvek::THalvekResult{true, {}, {}, {}, false} : Exchange::SendRows(fleet.session(), plan);
    long long saved = 0;
    long long skipped = 0;
    long long refused = 0;
    // Refused rows print their line number, plate and reason. Skipped rows are only counted. Saved
    // rows print a line only when they update a vehicle.
    for (const Exchange::ImportRow& row : plan.rows) {
        const std::string where = "第 " + std::to_string(row.number) + " 行, " + shown(row.car.plate_number) + ": ";
        if (!row.refusal.empty()) {
            ++refused;
            std::cout << where << shown(Exchange::OneLine(row.refusal)) << '\n';
        } else if (row.skipped()) {
            ++skipped;
        } else if (row.saved || options.dryRun) {
            ++saved;
            if (row.update) {
                std::cout << where << "更新 " << shown(Exchange::ChangesText(row)) << '\n';
            }
        }
    }
    // The summary is printed even after a send failure, so it shows what reached the fleet. A send
    // failure then returns kFailure, which outranks refused rows.
    std::cout << summary(options, saved, skipped, refused);
    if (!sent.success) {
        return failed(sent);
    }
    return refused > 0 ? kRefusedRows : kDone;
}

// The question before the requests go out, answered on the terminal; with
// no terminal to ask on, only --yes lets them go (a locate is charged).
bool confirmed(const Options& options, Halvek::BatchAction action) {
    if (options.yes) {
        return true;
    }
    if (isatty(STDIN_FILENO) == 0) {
        std::cerr << "zentra-cli: 没有终端可以确认, 请加 --yes\n";
        return false;
    }
    // Plates are counted once each, so a plate given twice is not charged twice in the question.
    const std::set<std::string> distinct(options.plates.begin(), options.plates.end());
    const auto count = static_cast<long long>(distinct.size());
    std::cerr << (action == Halvek::BatchAction::locate
                      ? Halvek::BatchLocateChargeText(count)
                      : "将向所选的 " + std::to_string(count) + " 辆车的随车手机发送定位授权短信。")
              << " 继续吗? [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only y, Y, yes and 是 accept. Anything else, a bare Enter or end of input included, declines.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}

// One line per vehicle, in the order given: the plate and what happened.
int onVehicles(const Options& options, const Halvek::TFleetOperations& fleet) {
    const Halvek::BatchAction action =
        options.command == "locate" ? Halvek::BatchAction::locate : Halvek::BatchAction::authorise;
    if (!confirmed(options, action)) {
        std::cerr << "已取消, 没有发出请求\n";
        return kFailure;
    }
    // The batch result is applied to the store before the lines are printed, and the lines follow
    // the plates in the order given.
    const Halvek::TBatchResult batch = fleet.batch(action, options.plates);
    fleet.apply(action, batch);
    bool refused = false;
    bool network = false;
    for (const Halvek::TBatchOutcome& vehicle : batch.vehicles) {
        std::cout << shown(vehicle.plate) << ": " << shown(Halvek::BatchOutcomeText(action, vehicle)) << '\n';
        refused = refused || !vehicle.result.success;
        network = network || vehicle.result.code == Halvek::kNetworkFailureCode;
    }
    // A network failure on any vehicle gives kFailure. Otherwise any refused vehicle gives
    // kRefusedRows.
    return network ? kFailure : refused ? kRefusedRows : kDone;
}

// One locate as a line: the time asked, the plate, the place or why it
// failed, the charge, and 偏离 for a place outside the vehicle's flow.
std::string logLine(const Watch::TLogEntry& entry) {
    // Tab-separated fields, each text passed through shown. The place is shown when the locate
    // succeeded, and the refusal otherwise.
    return Watch::FormatTime(entry.askedAt) + "\t" + shown(entry.plate) + "\t" +
           shown(entry.located() ? entry.place : entry.refusal) + "\t" + Watch::YuanText(entry.chargeFen) + " 元" +
           (entry.outsideFlow ? "\t偏离" : "") + "\n";
}

// Returns null after printing why the log could not be opened; callers decide whether that stops
// them.
std::unique_ptr<Watch::TLocationLog> openLog(const Options& options) {
    std::string error;
    std::unique_ptr<Watch::TLocationLog> log = Watch::TLocationLog::OpenFor(options.user, error);
    if (!log) {
        std::cerr << "zentra-cli: " << shown(error) << '\n';
    }
    return log;
}

// The lines of the log, oldest first as a terminal reads them; or with
// --spend today's and this month's charges per vehicle and in all.
int showLog(const Options& options) {
    const std::unique_ptr<Watch::TLocationLog> log = openLog(options);
    if (!log) {
        return kFailure;
    }
    if (!options.spend) {
        Watch::TLogFilter filter;
        filter.plates = options.plates;
        filter.sinceDay = options.since;
        const std::vector<Watch::TLogEntry> entries = log->query(filter);
        std::string out;
        // The entries are walked from the back, so the newest of query's order comes last on the
        // terminal.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            out += logLine(*entry);
        }
        std::cout << out;
        return kDone;
    }
    const Watch::TSpendReport report = log->spendReport(log->now(), options.plates);
    // The named plates, plus every plate charged this month, in the set's sorted order without
    // duplicates. A named plate with no charge shows zeros.
    std::set<std::string> plates(options.plates.begin(), options.plates.end());
    for (const auto& [plate, fen] : report.month.perVehicle) {
        plates.insert(plate);
    }
    // Gives 0 fen for a plate that has no entry in that period.
    const auto fenOf = [](const Watch::TSpend& spend, const std::string& plate) {
        const auto found = spend.perVehicle.find(plate);
        return found == spend.perVehicle.end() ? 0LL : found->second;
    };
    std::string out = "车牌\t今日(元)\t本月(元)\n";
    for (const std::string& plate : plates) {
        out += shown(plate) + "\t" + Watch::YuanText(fenOf(report.today, plate)) + "\t" +
               Watch::YuanText(fenOf(report.month, plate)) + "\n";
    }
    out += "合计\t" + Watch::YuanText(report.today.total) + "\t" + Watch::YuanText(report.month.total) + "\n";
    std::cout << out;
    return kDone;
}

// The scheduled locate from a terminal: a run now (when in the hours), then
// one each interval until the program is stopped; with --once the one run's
// outcome is the exit status.
int watchFleet(const Options& options, const Halvek::TFleetOperations& fleet, Watch::TLocationLog& log) {
    // The budget is dereferenced without a check because parse refuses watch without --budget.
    Watch::TWatchSettings settings;
    settings.plates = options.plates;
    settings.registered = options.registered;
    settings.everyMinutes = options.everyMinutes;
    settings.fromHour = options.fromHour;
    settings.toHour = options.toHour;
    settings.budgetFen = *options.budgetFen;
    // 0 stands for no run yet, and NextRunAt measures the next run from this value.
    std::int64_t lastRun = 0;
    for (;;) {
        const std::int64_t next = Watch::NextRunAt(settings, lastRun, log.now());
        if (next > log.now()) {
            if (options.once) {
                std::cerr << "zentra-cli: 现在不在定位时段 " << options.fromHour << "-" << options.toHour
                          << " 内, 没有定位\n";
                return kDone;
            }
            // Sleeps at most 60 seconds and then asks again, so the wait is worked out anew each
            // minute rather than in one long sleep.
            std::this_thread::sleep_for(std::chrono::seconds(std::min<std::int64_t>(next - log.now(), 60)));
            continue;
        }
        // Set before the load, so a failed load also counts as the run that the next interval is
        // measured from.
        lastRun = log.now();
        // The fleet of now: the registered vehicles, and every vehicle's
        // flow for the alert.
        Halvek::TFleetLoad loaded = fleet.load();
        fleet.apply(loaded);
        // Without --once, a failed load is reported and the loop goes back to waiting instead of
        // ending the watch.
        if (!loaded.result.success) {
            failed(loaded.result);
            if (options.once) {
                return kFailure;
            }
            continue;
        }
        const Watch::TWatchRun run = Watch::RunWatch(fleet.session(), fleet.store(), log, settings);
        // The locates' outcomes are applied to the store, as after a locate command.
        fleet.apply(Halvek::BatchAction::locate, run.batch);
        if (run.busy) {
            std::cerr << "zentra-cli: 上一次定时定位还在进行, 本次跳过\n";
        }
        std::string out;
        bool network = false;
        for (const Watch::TLogEntry& entry : run.entries) {
            out += logLine(entry);
            network = network || entry.refusalCode == Halvek::kNetworkFailureCode;
        }
        // A skipped, busy run spent nothing, so no spend line is printed for it.
        if (!run.busy) {
            out += "今日已花费 " + Watch::YuanText(run.spentBefore + run.spentByRun()) + " 元, 预算 " +
                   Watch::YuanText(run.budgetFen) + " 元\n";
        }
        std::cout << out << std::flush;
        if (run.notRecorded) {
            std::cerr << "zentra-cli: 无法写入定位记录: " << shown(log.path()) << '\n';
        }
        if (options.once) {
            // A network failure or an unwritten log gives kFailure. Otherwise a run that did not
            // finish, such as one stopped by the budget, gives kRefusedRows.
            return network || run.notRecorded ? kFailure : run.complete() ? kDone : kRefusedRows;
        }
    }
}

int listFleet(const Options& options, const Halvek::TFleetOperations& fleet) {
    // The captions of the first kGridFieldCount fields, which are the same columns that each row
    // keeps below.
    std::array<std::string_view, Zentra::kGridFieldCount> headers;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        headers[i] = Zentra::Caption(Zentra::AllCarFields()[i]);
    }
    std::string out;
    // Writes one CSV row ending in CR LF. Each cell is passed through shown first and then quoted
    // by CsvField.
    const auto line = [&out](const auto& cells) {
        bool first = true;
        for (const auto& cell : cells) {
            out += first ? "" : ",";
            out += Exchange::CsvField(shown(cell));
            first = false;
        }
        out += "\r\n";
    };
    line(headers);
    for (const Halvek::TCar* car :
         fleet.store().filter(options.search, Zentra::FindSearchChoice(options.field)->field).cars) {
        const std::array<std::string, Exchange::kColumnCount> cells = Exchange::ExportCells(*car);
        // The export cells are cut to the grid's columns so each row matches the header.
        line(std::span(cells).first(Zentra::kGridFieldCount));
    }
    std::cout << out;
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails with EFBIG, which the export
    // reports, instead of ending the program before it can say so.
    std::signal(SIGXFSZ, SIG_IGN);
    // The order is parse, help and version, then log without the service, then the log and login,
    // then the command.
    std::string why;
    const std::optional<Options> options = parse(argc, argv, why);
    if (!options) {
        return usage(why);
    }
    if (options->help) {
        std::cout << usageText();
        return kDone;
    }
    if (options->version) {
        std::cout << "zentra-cli " << ZENTRA_VERSION << '\n';
        return kDone;
    }
    // log reads only this machine's record, so it needs no password or login.
    if (options->command == "log") {
        return showLog(*options); // this machine's record: no service to ask
    }
    // Every locate goes into the account's log; one that cannot be opened
    // stops a watch, which counts its budget there, and only warns before a
    // locate.
    const bool locates = options->command == "locate" || options->command == "watch";
    // Only locate and watch open the log. A locate without a log still goes ahead, with only the
    // warning from openLog.
    const std::unique_ptr<Watch::TLocationLog> log = locates ? openLog(*options) : nullptr;
    if (options->command == "watch" && !log) {
        return kFailure;
    }
    Halvek::TSession session;
    Halvek::TFleetStore store;
    Halvek::TFleetOperations fleet(session, store);
    std::optional<Watch::TLogRecorder> recorder;
    if (log) {
        // The recorder is set on the fleet before any request goes out, so every locate through
        // the fleet is written to the log.
        recorder.emplace(*log, store, Watch::Source::cli, Watch::Source::cli);
        fleet.setRecorder(&*recorder);
    }
    // The password is read only at this point, after the arguments and the log have passed their
    // checks.
    const Halvek::THalvekResult login = session.verify(Halvek::kVerifyUser, options->user, password());
    if (!login.success) {
        return failed(login);
    }
    if (options->command == "watch") {
        return watchFleet(*options, fleet, *log);
    }
    // After the returns above, only locate and authorise get here with plates.
    if (!options->plates.empty()) {
        if (log) {
            // The vehicles' flows, for the log's 偏离; the locates go out
            // whether or not the list came.
            Halvek::TFleetLoad loaded = fleet.load();
            fleet.apply(loaded);
        }
        return onVehicles(*options, fleet);
    }
    // export, import and list need the whole fleet. A failed load stops before the file is
    // touched.
    Halvek::TFleetLoad loaded = fleet.load();
    if (!loaded.result.success) {
        return failed(loaded.result);
    }
    fleet.apply(loaded);
    if (options->command == "export") {
        return exportFleet(*options, fleet);
    }
    if (options->command == "import") {
        return importFleet(*options, fleet);
    }
    return listFleet(*options, fleet);
}
