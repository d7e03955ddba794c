// SPDX-License-Identifier: Apache-2.0
// A fleet file a user picks: the same bytes read as a CSV file (encoding
// detection and the records) and as an .xlsx workbook (the zip archive and its
// XML), and what the CSV reader takes back from what the writer made. The
// files are read as the import reads them, with its columns and with limits
// lowered so far that inputs of a fuzzer's size reach each of them; scripts/fuzz
// runs this target under the memory the reading may take.
#include "exchange/FleetExchange.h"
#include "exchange/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto text = Zentra::Exchange::CsvToUtf8(bytes)) {
        if (const auto rows = Zentra::Exchange::ParseCsv(*text, error)) {
            // Every field the writer makes of a read text reads back as it.
            for (const auto& row : *rows) {
                for (const std::string& cell : row.cells) {
                    const auto again = Zentra::Exchange::ParseCsv(Zentra::Exchange::CsvField(cell) + ",x", error);
                    if (!again || again->size() != 1 || again->front().cells.front() != cell) {
                        __builtin_trap();
                    }
                }
            }
        }
    }
    static const Zentra::Exchange::SheetLimits limits = [] {
        Zentra::Exchange::SheetLimits lowered;
        lowered.rows = 8;
        lowered.fileBytes = 2048;
        lowered.inflatedBytes = 64 * 1024;
        lowered.sharedStringBytes = 256;
        lowered.textBytes = 1024;
        return lowered;
    }();
    static const std::string stem = "/tmp/zentra-fuzz-sheet-" + std::to_string(::getpid());
    for (const char* extension : {".xlsx", ".csv"}) {
        const std::string path = stem + extension;
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            for (const Zentra::Exchange::SheetLimits& within : {limits, Zentra::Exchange::SheetLimits{}}) {
                const auto rows = Zentra::Exchange::ReadSheet(path, Zentra::Exchange::kColumns, error, within);
                // A row holds the kept columns, never more.
                if (rows && !rows->empty()) {
                    for (const auto& row : *rows) {
                        if (row.cells.size() > rows->front().cells.size()) {
                            __builtin_trap();
                        }
                    }
                }
            }
            std::remove(path.c_str());
        }
    }
    return 0;
}
