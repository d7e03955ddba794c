// SPDX-License-Identifier: Apache-2.0
#include "server/Log.h"

#include "server/Text.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace Halvek::Server {

void LogLine(std::string_view text) {
    static std::mutex mutex;
    std::string line = LocalTimestampAt(std::time(nullptr));
    line += ' ';
    // One request, one line: a path can carry a decoded line break or
    // terminal escape, which must not forge or garble a line of the log.
    for (const char c : text)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    line += '\n';
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string MaskMobile(std::string_view mobile) {
    // On-board numbers are free text; anything but a plain number is hidden whole.
    if (mobile.size() < 8 || mobile.find_first_not_of("0123456789") != std::string_view::npos)
        return "****";
    return std::string(mobile.substr(0, 3)) + "****" + std::string(mobile.substr(mobile.size() - 4));
}

} // namespace Halvek::Server
