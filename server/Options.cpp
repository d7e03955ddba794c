// SPDX-License-Identifier: Apache-2.0
#include "server/Options.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace Halvek::Server {
namespace {

// Parses the whole text as a base-10 integer with from_chars, which takes no leading spaces or
// plus sign. It throws invalid_argument naming the option, the allowed range and the text when the
// parse fails or overflows, when anything follows the digits, or when the value lies outside [min,
// max]. For example, "8631x" stops at the x and is refused, and "70000" for a port is over 65535
// and is refused.
long long integer(const std::string& option, const std::string& text, long long min, long long max) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw std::invalid_argument(option + " 的值必须是 " + std::to_string(min) + " 到 " + std::to_string(max) +
                                    " 之间的整数: " + text);
    return value;
}

} // namespace

const char* const kUsage = "用法: halvek-server [选项]\n"
                           "  --api-port 端口        接口服务的端口 (默认 8631, 0 表示任选空闲端口)\n"
                           "  --portal-port 端口     门户网站的端口 (默认 8632, 0 表示任选空闲端口)\n"
                           "  --db 路径              数据库文件 (默认 $XDG_DATA_HOME/zentra/halvek.db)\n"
                           "  --bind 地址            监听的地址 (默认 127.0.0.1, 只接受本机连接)\n"
                           "  --seed-demo 数量       若没有演示账户 demo (密码 demo123), 则创建它和这么多辆车\n"
                           "  --auto-authorise 秒数  定位授权短信发出后多久模拟车主回复Y (0 立即, 负数从不;\n"
                           "                         有 --seed-demo 时默认 5, 否则默认从不)\n"
                           "  --latency-ms 毫秒      每个接口应答前等待这么久, 模拟远方的服务 (默认 0)\n"
                           "  --token-idle 秒数      令牌闲置这么久后失效, 客户端须重新登录 (默认 86400, 即一天)\n"
                           "  --login-lockout 秒数   一次密码错误记在用户名和来源地址上这么久, 一次验证码错误记在来源\n"
                           "                         地址上这么久: 满 5 次拒绝该用户名登录或该地址注册, 来源地址超过\n"
                           "                         5 次则其登录逐次放慢 (默认 600)\n"
                           "  --tokens-per-address 数量  同一来源地址 10 分钟内可获取的访问令牌数 (默认 60)\n"
                           "  --codes-per-address 数量   同一来源地址 10 分钟内可获取的注册验证码数 (默认 10)\n"
                           "  --request-deadline 秒数  一个请求须在其第一个字节到达后这么久内收完, 否则断开 (默认 10;\n"
                           "                         请求头须在 2 秒内收完)\n"
                           "  --max-connections-per-address 数量\n"
                           "                         同一来源地址同时可占用的连接数, 多出的按先后排队 (默认 16,\n"
                           "                         0 表示不限)\n"
                           "  --help                 显示本说明\n"
                           "  --version              显示版本\n"
                           "两个端口都就绪后, 标准输出打印一行 \"listening api=<端口> portal=<端口>\"。\n";

// Walks the arguments once. --help, -h and --version only set flags, so they may appear anywhere
// and the remaining arguments are still checked. Every other option must be named in kWithValue
// and takes the next argument as its value. When an option is given twice, the later value wins.
Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        // Built once, on the first call. A name listed here that the chain below does not match
        // falls to the chain's bare else, which stores --auto-authorise.
        static const std::set<std::string> kWithValue{"--api-port",
                                                      "--portal-port",
                                                      "--db",
                                                      "--bind",
                                                      "--seed-demo",
                                                      "--auto-authorise",
                                                      "--latency-ms",
                                                      "--token-idle",
                                                      "--login-lockout",
                                                      "--request-deadline",
                                                      "--max-connections-per-address",
                                                      "--tokens-per-address",
                                                      "--codes-per-address"};
        if (!kWithValue.contains(option))
            throw std::invalid_argument("未知的选项: " + option);
        // A value-taking option given last, such as a trailing --db, is refused. A following
        // option-like argument is not rejected: "--db --bind" makes "--bind" the database path.
        if (i + 1 >= args.size())
            throw std::invalid_argument(option + " 缺少值");
        // The increment makes the loop skip the value, so the value is never itself read as an
        // option.
        const std::string& value = args[++i];
        // Each numeric branch checks its own range before narrowing to int. Port 0 asks for any
        // free port, which bindListener reports back. The closing else is reached only by
        // --auto-authorise, whose range admits negative values, meaning the simulated owner never
        // answers.
        if (option == "--api-port")
            options.apiPort = static_cast<int>(integer(option, value, 0, 65535));
        else if (option == "--portal-port")
            options.portalPort = static_cast<int>(integer(option, value, 0, 65535));
        else if (option == "--db")
            options.database = value;
        else if (option == "--bind")
            options.bind = value;
        else if (option == "--seed-demo")
            options.seedDemo = integer(option, value, 0, 10000000);
        else if (option == "--latency-ms")
            options.latencyMs = static_cast<int>(integer(option, value, 0, 60000));
        else if (option == "--token-idle")
            options.tokenIdleSeconds = integer(option, value, 1, 366LL * 24 * 60 * 60);
        else if (option == "--login-lockout")
            options.lockoutSeconds = static_cast<int>(integer(option, value, 1, 24 * 60 * 60));
        else if (option == "--request-deadline")
            options.requestDeadlineSeconds = static_cast<int>(integer(option, value, 1, 3600));
        else if (option == "--max-connections-per-address")
            options.maxConnectionsPerAddress = static_cast<int>(integer(option, value, 0, 100000));
        else if (option == "--tokens-per-address")
            options.accessTokensPerAddress = static_cast<int>(integer(option, value, 1, 1000000));
        else if (option == "--codes-per-address")
            options.codesPerAddress = static_cast<int>(integer(option, value, 1, 1000000));
        else
            options.autoAuthorise = static_cast<int>(integer(option, value, -1000000000, 1000000000));
    }
    // Two equal explicit ports are refused here rather than failing later at bind. Both set to 0
    // passes, because each listener then picks its own free port.
    if (options.apiPort != 0 && options.apiPort == options.portalPort)
        throw std::invalid_argument("接口端口和门户端口不能相同");
    return options;
}

// XDG_DATA_HOME is used only when it starts with '/', so an empty or relative value is ignored.
// The fallback is HOME/.local/share, and with HOME unset it is the working directory, for example
// "./.local/share/zentra/halvek.db".
std::string DefaultDatabasePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/')
        return std::string(data) + "/zentra/halvek.db";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/zentra/halvek.db";
}

} // namespace Halvek::Server
