// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "watch/LocationLog.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The location log as a spreadsheet (.xlsx or .csv), through the exchange
// writers: a query's rows, newest first, as the window's 定位记录 shows them.
namespace Zentra::Watch {

inline constexpr std::array<std::string_view, 8> kLogColumns{
    "请求时间", "车牌号码", "定位时间", "位置", "费用(元)", "来源", "失败原因", "偏离流向",
};

// One entry's cells under kLogColumns.
std::array<std::string, kLogColumns.size()> LogCells(const TLogEntry& entry);

// Writes the entries to `path` (its extension names the format); false with
// `error` set when it cannot, and an earlier file of that name is left as
// it was.
bool ExportLog(const std::vector<TLogEntry>& entries, const std::string& path, std::string& error);

} // namespace Zentra::Watch
