// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ctime>

namespace zentra::test {

// A broken-down local time for Halvek::SetClock, month counted from 1.
inline std::tm LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

} // namespace zentra::test
