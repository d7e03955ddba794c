#pragma once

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

// Writes rows one after another; nothing is in its place until finish()
// returned true.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void addRow(std::span<const std::string> cells) = 0;
    // Completes the file; on failure `error` says why.
    virtual bool finish(std::string& error) = 0;
};

// A writer for `path` in `format`, or nullptr with `error` set.
std::unique_ptr<SheetWriter> OpenSheetWriter(const std::string& path, Format format, std::string& error);

// One row of a file with the number a spreadsheet program shows for it
// (the header is row 1).
struct SheetRow {
    long long number = 0;
    std::vector<std::string> cells;
};

// Every row of the file (of the first sheet of a workbook), blank rows left
// out; nothing with `error` set when the file cannot be read.
std::optional<std::vector<SheetRow>> ReadSheet(const std::string& path, std::string& error);

// --- the pieces, for the tests ---

// A CSV field: quoted when it must be (RFC 4180), and a text a spreadsheet
// would run as a formula (it begins with "=", "+", "-" or "@") led by a
// single quote, the form spreadsheet users know as "this is text". A text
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
// line ends). Nothing with `error` set for an unterminated quote.
std::optional<std::vector<SheetRow>> ParseCsv(std::string_view text, std::string& error);

} // namespace Zentra::Exchange
