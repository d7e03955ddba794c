// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <fstream>
#include <unistd.h>

// The process's resident set in KiB, for memory figures beside the timings.
inline long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
