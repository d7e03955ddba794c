// SPDX-License-Identifier: Apache-2.0
#include "watch/LogSheet.h"

#include "exchange/Sheet.h"

namespace Zentra::Watch {

// Cells follow the kLogColumns order; a failed entry gets an empty 定位时间 cell, and only entries
// outside the flow get 偏离.
std::array<std::string, kLogColumns.size()> LogCells(const TLogEntry& entry) {
    return {
        FormatTime(entry.askedAt),
        entry.plate,
        entry.located() ? FormatTime(entry.locatedAt) : std::string(),
        entry.place,
        YuanText(entry.chargeFen),
        std::string(SourceName(entry.source)),
        entry.refusal,
        entry.outsideFlow ? "偏离" : "",
    };
}

// The format is settled from the path before any writer is opened, so an unknown extension fails
// with kUnknownFormat and touches nothing.
bool ExportLog(const std::vector<TLogEntry>& entries, const std::string& path, std::string& error) {
    const std::optional<Exchange::Format> format = Exchange::FormatOf(path);
    if (!format) {
        error = Exchange::kUnknownFormat;
        return false;
    }
    const std::unique_ptr<Exchange::SheetWriter> writer = Exchange::OpenSheetWriter(path, *format, error);
    if (!writer) {
        return false;
    }
    // The header row copies the eight column names by hand; its size is tied to kLogColumns, so a
    // new column must be added here and in LogCells alike.
    const std::array<std::string, kLogColumns.size()> header{
        std::string(kLogColumns[0]), std::string(kLogColumns[1]), std::string(kLogColumns[2]),
        std::string(kLogColumns[3]), std::string(kLogColumns[4]), std::string(kLogColumns[5]),
        std::string(kLogColumns[6]), std::string(kLogColumns[7]),
    };
    writer->addRow(header);
    for (const TLogEntry& entry : entries) {
        writer->addRow(LogCells(entry));
    }
    return writer->finish(error);
}

} // namespace Zentra::Watch
