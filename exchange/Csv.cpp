// SPDX-License-Identifier: Apache-2.0
#include "exchange/ReplacedFile.h"
#include "exchange/Sheet.h"
#include "exchange/SheetTable.h"
#include "exchange/Xlsx.h"
#include "protocol/Encoding.h"
#include "vehicle/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>

namespace Zentra::Exchange {
namespace {

// The mark CsvWriter puts first in every file it writes, and the one toUtf8 strips before checking
// the rest as UTF-8.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Converts GB18030 bytes, which include every GBK text, to UTF-8 through iconv; it returns nothing
// when the converter cannot be opened or the input holds a sequence iconv rejects.
std::optional<std::string> fromGbk(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Two bytes of GBK become at most three of UTF-8, four stay four.
    std::string out(bytes.size() / 2 * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            // A full buffer is not an error: the buffer doubles and iconv resumes where it
            // stopped. The write pointer is rebuilt from the count used because resize may move
            // the storage. For example, 10 input bytes start with 31 bytes of room, then 62.
            if (errno == E2BIG) {
                const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            // Any other error ends the conversion as a failure. This includes an invalid sequence
            // and an incomplete one cut off at the end of the file.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    // Drops the unused tail, so the result holds only what iconv wrote.
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

// Spreadsheet programs skip a leading TAB or CR before they look for a
// formula, so "\t=cmd" runs as one.
bool formulaLike(std::string_view text) {
    // A leading '-' or '+' counts too, so a number such as "-5" is exported as "'-5" and read back
    // unchanged.
    return !text.empty() &&
           (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r');
}

// Writes one field: quoted when it holds a comma, quote, CR or LF, with an apostrophe put before
// formula-like text or text that already opens with one. For example, =1,2 becomes "'=1,2" and 'a
// becomes ''a. FromCsvText then strips exactly one apostrophe.
void appendCsvField(std::string& out, std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) {
        out += '"';
    }
    // The apostrophe goes after the opening quote, so it is part of the field's text and not
    // outside it.
    if (formulaLike(text) || (!text.empty() && text[0] == '\'')) {
        out += '\'';
    }
    if (!quote) {
        out += text;
        return;
    }
    // Inside quotes each quote is doubled: a"b is written as "a""b".
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Collects rows in a memory buffer and writes it to the stream whenever it reaches kFlushAt. Only
// finish calls commit on the ReplacedFile, and only when every write succeeded. The first
// failure's errno is kept and later writes are skipped.
class CsvWriter : public SheetWriter {
public:
    CsvWriter(std::unique_ptr<ReplacedFile> target, std::FILE* file) : m_target(std::move(target)), m_file(file) {
        m_buffer.reserve(kFlushAt + 4096);
        m_buffer += kBom;
    }
    // Without finish, the stream is closed and commit is never called.
    ~CsvWriter() override {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    void addRow(std::span<const std::string> cells) override {
        bool first = true;
        for (const std::string& cell : cells) {
            if (!first) {
                m_buffer += ',';
            }
            first = false;
            appendField(cell);
        }
        m_buffer += "\r\n";
        if (m_buffer.size() >= kFlushAt) {
            flush();
        }
    }
    // The order is: write the buffer, flush the stream, close it, then commit. Any failure along
    // the way turns into target's failure text instead of a commit.
    bool finish(std::string& error) override {
        flush();
        if (m_ok && std::fflush(m_file) != 0) {
            fail();
        }
        // errno is read at once, before any later call can overwrite it.
        const int closeError = std::fclose(m_file) == 0 ? 0 : errno;
        m_file = nullptr;
        if (m_ok && closeError != 0) {
            m_errno = closeError;
            m_ok = false;
        }
        if (!m_ok) {
            error = m_target->failure(ReplacedFile::reasonOf(m_errno));
            return false;
        }
        return m_target->commit(error);
    }

private:
    // 1 MiB; the reserve above leaves room for the row that pushes the buffer past it.
    static constexpr std::size_t kFlushAt = 1 << 20;

    void appendField(std::string_view text) { appendCsvField(m_buffer, text); }
    // Only the first failure's errno is kept.
    void fail() {
        if (m_ok) {
            m_errno = errno;
            m_ok = false;
        }
    }
    void flush() {
        // After a failure nothing more is written, but the buffer is still cleared, so memory does
        // not grow with the rows that follow.
        if (m_ok && !m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            fail();
        }
        m_buffer.clear();
    }

    std::unique_ptr<ReplacedFile> m_target;
    std::FILE* m_file;
    std::string m_buffer;
    bool m_ok = true;
    int m_errno = 0;
};

// A record's fields as RFC 4180 text has them, for a sink with SheetTable's
// calls (beginRow, wants, cell, filled, endRow). The text of a field the
// sink does not want is not collected: a line of millions of empty fields
// costs nothing but the time to pass it. False with `error` set for an
// unterminated quote; a sink that refuses stops the scan.
template <class Sink> bool scanCsv(std::string_view text, Sink& sink, std::string& error) {
    const std::size_t n = text.size();
    if (n == 0) {
        return true;
    }
    // Counts records, not physical lines: a quoted field holding a line break keeps its record one
    // number.
    long long number = 1;
    std::size_t column = 0;
    std::string field;
    bool want = false;
    bool restFilled = false; // of a field not wanted, past its first two bytes
    const auto startRow = [&] {
        sink.beginRow(number);
        column = 0;
        want = sink.wants(0);
    };
    // Of a field not wanted, the first two bytes are enough to tell whether
    // FromCsvText leaves any text ("'\t" is a guarded TAB, blank).
    const auto append = [&](std::string_view piece) {
        if (want) {
            field.append(piece);
            return;
        }
        // Takes only as many bytes as bring the field to two. For example, a field of "'" meeting
        // "\tx" keeps "\t", giving "'\t", and the non-blank "x" sets restFilled.
        const std::size_t head = std::min(piece.size(), 2 - std::min<std::size_t>(field.size(), 2));
        field.append(piece.substr(0, head));
        restFilled = restFilled || !IsBlank(piece.substr(head));
    };
    const auto endField = [&] {
        bool go = true;
        if (want) {
            // A wanted field goes through FromCsvText, so the apostrophe the writer added is
            // removed.
            go = sink.cell(column, FromCsvText(std::move(field)));
        } else if (restFilled || !IsBlank(FromCsvText(std::move(field)))) {
            sink.filled();
        }
        field.clear();
        restFilled = false;
        // The next column's wants is asked here, before its first byte, so append knows whether to
        // keep that field's text.
        want = sink.wants(++column);
        return go;
    };
    const auto endRecord = [&] {
        // After endField, column is the record's field count: "a,b" gives 2, and "a," also gives
        // 2.
        if (!endField() || !sink.endRow(column)) {
            return false;
        }
        ++number;
        startRow();
        return true;
    };
    startRow();
    std::size_t i = 0;
    while (i < n) {
        // A quote opens a quoted field only at a field's start; in ab"c the quote stays literal
        // text.
        if (text[i] == '"' && field.empty()) {
            // A quoted field runs to the quote that is not doubled.
            ++i;
            bool closed = false;
            while (i < n) {
                const std::size_t quote = text.find('"', i);
                if (quote == std::string_view::npos) {
                    break;
                }
                append(text.substr(i, quote - i));
                if (quote + 1 < n && text[quote + 1] == '"') {
                    append("\"");
                    i = quote + 2;
                    continue;
                }
                i = quote + 1;
                closed = true;
                break;
            }
            if (!closed) {
                // The number is the record where the quote opened.
                error = "CSV 文件格式不正确: 第 " + std::to_string(number) + " 行的引号没有结束";
                return false;
            }
            // Text after the closing quote (not RFC 4180) is kept as it stands.
            const std::size_t stop = std::min(text.find_first_of(",\r\n", i), n);
            append(text.substr(i, stop - i));
            i = stop;
        }
        if (i >= n) {
            break;
        }
        const char c = text[i];
        if (c == ',') {
            if (!endField()) {
                // A refusing sink ends the scan with true; the reason stays in the sink, as
                // readCsv reads it from table.refusal().
                return true;
            }
            ++i;
        } else if (c == '\r' || c == '\n') {
            // CRLF is one break; a lone CR or LF also ends a record.
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            // A break at the very end closes the last record without starting an empty one, so a
            // trailing newline adds no row.
            if (i >= n) {
                endField();
                sink.endRow(column);
                return true;
            }
            if (!endRecord()) {
                return true;
            }
        } else {
            const std::size_t stop = std::min(text.find_first_of(",\r\n", i), n);
            append(text.substr(i, stop - i));
            i = stop;
        }
    }
    // Text without a final break closes its last field and record here.
    if (endField()) {
        sink.endRow(column);
    }
    return true;
}

// Every field of every record that is not blank, for ParseCsv.
class AllCells {
public:
    // Each record starts a fresh row carrying its record number.
    void beginRow(long long number) { m_row = {number, {}, false}; }
    bool wants(std::size_t) const { return true; }
    bool cell(std::size_t, std::string text) {
        m_row.cells.push_back(std::move(text));
        return true;
    }
    void filled() {}
    // A record whose every cell is blank is dropped, but its number was already used, so later
    // rows keep their record numbers in the file.
    bool endRow(std::size_t) {
        if (!std::all_of(m_row.cells.begin(), m_row.cells.end(),
                         [](const std::string& cell) { return IsBlank(cell); })) {
            m_rows.push_back(std::move(m_row));
        }
        return true;
    }
    std::vector<SheetRow> take() { return std::move(m_rows); }

private:
    SheetRow m_row;
    std::vector<SheetRow> m_rows;
};

// The bytes of a CSV file turned into UTF-8 in place; false when they are
// neither UTF-8 nor GBK.
bool toUtf8(std::string& bytes) {
    // With the mark, the rest must be valid UTF-8; there is no GBK fallback. Without it, valid
    // UTF-8 (plain ASCII included) is kept as it is, and anything else is tried as GBK.
    if (std::string_view(bytes).substr(0, kBom.size()) == kBom) {
        bytes.erase(0, kBom.size());
        return Zentra::IsValidUtf8(bytes);
    }
    if (Zentra::IsValidUtf8(bytes)) {
        return true;
    }
    std::optional<std::string> converted = fromGbk(bytes);
    if (!converted) {
        return false;
    }
    bytes = std::move(*converted);
    return true;
}

std::optional<std::vector<SheetRow>> readCsv(const std::string& path, std::span<const std::string_view> columns,
                                             std::string& error, const SheetLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "无法打开文件: " + path;
        return std::nullopt;
    }
    // The size is found before reading, so a file over limits.fileBytes is refused before any
    // buffer is allocated.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "无法读取文件: " + path;
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(size) > limits.fileBytes) {
        error = LimitRefusal("CSV 文件超过 " + Megabytes(limits.fileBytes));
        return std::nullopt;
    }
    in.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), size)) {
        error = "无法读取文件: " + path;
        return std::nullopt;
    }
    if (!toUtf8(text)) {
        error = "无法识别文件的编码(应为 UTF-8 或 GBK): " + path;
        return std::nullopt;
    }
    // Only the requested columns are collected; a limit that SheetTable refuses is reported
    // through refusal() after the scan.
    SheetTable table(columns, limits);
    if (!scanCsv(text, table, error)) {
        return std::nullopt;
    }
    if (!table.refusal().empty()) {
        error = table.refusal();
        return std::nullopt;
    }
    return table.take();
}

} // namespace

// Looks at the text after the last dot, in any letter case: "a.CSV" is csv. A dot followed by '/'
// belongs to a directory name, so "d.v/file" has no format.
std::optional<Format> FormatOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "csv") {
        return Format::csv;
    }
    if (extension == "xlsx") {
        return Format::xlsx;
    }
    return std::nullopt;
}

// One field as the writer writes it, apostrophe guard and quoting included.
std::string CsvField(std::string_view text) {
    std::string out;
    appendCsvField(out, text);
    return out;
}

// Removes one apostrophe only where it guards: "'=x" gives "=x" and "''a" gives "'a", while "'abc"
// stays as it is.
std::string FromCsvText(std::string text) {
    if (text.size() >= 2 && text[0] == '\'' && (formulaLike(std::string_view(text).substr(1)) || text[1] == '\'')) {
        text.erase(0, 1);
    }
    return text;
}

// The same encoding rules as reading a file, applied to bytes already in memory.
std::optional<std::string> CsvToUtf8(std::string_view bytes) {
    std::string text(bytes);
    if (!toUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Every non-blank record of text already in UTF-8, with no column selection and no limits.
std::optional<std::vector<SheetRow>> ParseCsv(std::string_view text, std::string& error) {
    AllCells rows;
    if (!scanCsv(text, rows, error)) {
        return std::nullopt;
    }
    return rows.take();
}

// For CSV, the descriptor is handed to a stdio stream, which CsvWriter's fclose later closes.
// release is called only once fdopen has succeeded.
std::unique_ptr<SheetWriter> OpenSheetWriter(const std::string& path, Format format, std::string& error) {
    if (format == Format::xlsx) {
        return OpenXlsxWriter(path, error);
    }
    auto target = std::make_unique<ReplacedFile>(path, error);
    if (target->fd() < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(target->fd(), "wb");
    if (file == nullptr) {
        error = target->failure(ReplacedFile::reasonOf(errno));
        return nullptr;
    }
    target->release();
    return std::make_unique<CsvWriter>(std::move(target), file);
}

std::optional<std::vector<SheetRow>> ReadSheet(const std::string& path, std::span<const std::string_view> columns,
                                               std::string& error, const SheetLimits& limits) {
    const std::optional<Format> format = FormatOf(path);
    if (!format) {
        error = std::string(kUnknownFormat);
        return std::nullopt;
    }
    // The limits keep the reading far from the memory's end; an allocation
    // that fails anyway is this file's failure, not the program's.
    try {
        return *format == Format::xlsx ? ReadXlsx(path, columns, error, limits) : readCsv(path, columns, error, limits);
    } catch (const std::bad_alloc&) {
        error = "内存不足, 无法读取文件: " + path;
        return std::nullopt;
    }
}

} // namespace Zentra::Exchange
