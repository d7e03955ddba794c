// A fleet file a user picks: the same bytes read as a CSV file (encoding
// detection and the records) and as an .xlsx workbook (the zip archive and its
// XML), and what the CSV reader takes back from what the writer made.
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
    static const std::string path = "/tmp/zentra-fuzz-sheet-" + std::to_string(::getpid()) + ".xlsx";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        (void)Zentra::Exchange::ReadSheet(path, error);
    }
    return 0;
}
