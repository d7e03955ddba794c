#include "Log.h"

#include "Text.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace Halvek::Server {

void logLine(std::string_view text) {
    static std::mutex mutex;
    std::string line = localTimestamp(std::time(nullptr));
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string maskMobile(std::string_view mobile) {
    // On-board numbers are free text; anything but a plain number is hidden whole.
    if (mobile.size() < 8 || mobile.find_first_not_of("0123456789") != std::string_view::npos)
        return "****";
    return std::string(mobile.substr(0, 3)) + "****" + std::string(mobile.substr(mobile.size() - 4));
}

} // namespace Halvek::Server
