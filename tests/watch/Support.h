// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tests/service/FixedClock.h"
#include "watch/LocationLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

// A data folder of the test run's own, and a clock the tests move.
namespace zentra::test {

// $XDG_DATA_HOME for this process and the programs it starts: a fresh
// folder, so no test reads or writes a real user's log.
inline const std::filesystem::path& DataHome() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zentra-watch-" + std::to_string(::getpid()));
        Folder() {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
            ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder home;
    return home.path;
}

// Seconds since the epoch of a local time, month counted from 1.
inline std::int64_t LocalAt(int year, int month, int day, int hour, int minute = 0) {
    std::tm t = LocalTimeOf(year, month, day, hour, minute, 0);
    t.tm_isdst = -1;
    return std::mktime(&t);
}

struct MovedClock {
    std::shared_ptr<std::atomic<std::int64_t>> at = std::make_shared<std::atomic<std::int64_t>>(0);
    Zentra::Watch::Clock clock() const {
        return [at = at] { return at->load(); };
    }
    void set(std::int64_t when) const { at->store(when); }
};

} // namespace zentra::test
