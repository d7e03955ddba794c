// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading and writing one table of texts as a CSV file or an .xlsx workbook.
// Every text is UTF-8 inside the program; no cell is ever a number or a
// formula.
namespace Zentra::Exchange {

enum class Format { csv, xlsx };

// The format a file name asks for by its extension (either letter case), or
// nothing for any other name.
std::optional<Format> FormatOf(std::string_view path);

// "请选择 .xlsx 或 .csv 文件"-style text for a name without a known extension.
inline constexpr std::string_view kUnknownFormat = "文件格式不支持,请选择 .xlsx 或 .csv 文件";

// Writes rows one after another into a new file beside `path` (mode 0600: an
// export holds ID numbers and mobiles); finish() flushes it to the disk and
// renames it over `path`. Nothing is in its place until finish() returned
// true, and a writer that fails or is dropped leaves an earlier file of that
// name byte for byte as it was.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void addRow(std::span<const std::string> cells) = 0;
    // Completes the file; on failure `error` says why and that an earlier
    // file is unchanged.
    virtual bool finish(std::string& error) = 0;
};

// A writer for `path` in `format`, or nullptr with `error` set.
std::unique_ptr<SheetWriter> OpenSheetWriter(const std::string& path, Format format, std::string& error);

// One row of a file with the number a spreadsheet program shows for it
// (the header is row 1).
struct SheetRow {
    long long number = 0;
    std::vector<std::string> cells;
    // A CSV record with more fields than its header: a comma in a text
    // without quotes, which would shift or cut the row's texts.
    bool extraFields = false;
};

// Past these a file is refused as a whole, with a message that names the
// limit. They are far above any fleet (the largest we meet has 100,000
// vehicles, its CSV export about 15 MB), and they keep a crafted file (a
// zip bomb, a million empty columns) from filling the memory: whatever the
// file, the reading stays well under 200 MB.
struct SheetLimits {
    long long rows = 100'000;                      // rows after the header
    std::uint64_t fileBytes = 32ull << 20;         // a CSV file as it is on the disk
    std::uint64_t inflatedBytes = 96ull << 20;     // the parts of a workbook unpacked, together
    std::uint64_t sharedStringBytes = 32ull << 20; // a workbook's shared texts, 8 bytes of bookkeeping each
    std::uint64_t textBytes = 32ull << 20;         // the texts of the cells kept
};

// The rows of the file (of the first sheet of a workbook), blank rows left
// out; nothing with `error` set when the file cannot be read or passes a
// limit. The first row that is not blank is the header, and only the
// columns whose header (trimmed) is one of `columns` are kept, the first of
// two equal headers: the header row holds those headers and every later row
// the cells of those columns, in the file's order. A cell elsewhere counts
// only towards whether its row is blank.
//
// It touches no shared state, so a worker thread may call it.
std::optional<std::vector<SheetRow>> ReadSheet(const std::string& path, std::span<const std::string_view> columns,
                                               std::string& error, const SheetLimits& limits = {});

// --- the pieces, for the tests ---

// A CSV field: quoted when it must be (RFC 4180), and a text a spreadsheet
// would run as a formula led by a single quote, the form spreadsheet users
// know as "this is text". Such a text begins with "=", "+", "-" or "@", or
// with a TAB or CR, which spreadsheet programs skip before they look for a
// formula. A text
// that already begins with a quote gets another one, so the reader can take
// exactly one away again.
std::string CsvField(std::string_view text);
// The inverse of the leading quote of CsvField.
std::string FromCsvText(std::string text);

// The bytes of a CSV file as UTF-8: a byte-order mark is dropped, valid
// UTF-8 is taken as it is, anything else is read as GBK (GB 18030). Nothing
// when the bytes are neither.
std::optional<std::string> CsvToUtf8(std::string_view bytes);

// Records of RFC 4180 text (CR LF or LF line ends; a quoted field may hold
// line ends), every field kept, blank records left out. Nothing with
// `error` set for an unterminated quote. ReadSheet reads a file through the
// same parser, keeping only its columns.
std::optional<std::vector<SheetRow>> ParseCsv(std::string_view text, std::string& error);

} // namespace Zentra::Exchange
