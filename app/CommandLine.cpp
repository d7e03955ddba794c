// SPDX-License-Identifier: Apache-2.0
#include "app/CommandLine.h"

#include "service/ApiUrl.h"
#include "service/Portal.h"

#include <cstdio>
#include <string_view>

std::optional<int> AnswerTerminalOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Arguments are scanned from argv[1] in order, and the first --version, --help or -h found
        // decides. For example, "zentra --help --version" prints the help.
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("zentra %s\n", ZENTRA_VERSION);
            // The program exits with status 0 after printing, without creating a QApplication.
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("用法: zentra [选项]\n"
                        "Zentra 车辆定位客户端: 登录后在一个表格里查看、添加、修改、定位和删除车队的车辆。\n"
                        "  --help     显示本说明\n"
                        "  --version  显示版本\n"
                        "也接受 Qt 的选项, 例如 -platform xcb。\n"
                        "环境变量:\n"
                        "  ZENTRA_API_URL     服务接口的地址 (现为 %s)\n"
                        "  ZENTRA_PORTAL_URL  门户网站的地址 (现为 %s)\n"
                        "设置保存在 $XDG_CONFIG_HOME/zentra/config.ini (默认 ~/.config/zentra/)。\n",
                        Halvek::ApiBaseUrl().c_str(), Halvek::PortalBaseUrl().c_str());
            return 0;
        }
    }
    // No terminal option was given, so the caller goes on to start the windows with all arguments
    // untouched.
    return std::nullopt;
}
