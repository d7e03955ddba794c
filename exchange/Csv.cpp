#include "exchange/Sheet.h"
#include "exchange/Xlsx.h"
#include "protocol/Encoding.h"
#include "vehicle/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace Zentra::Exchange {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A fleet file of this size is far beyond any real fleet; refusing it keeps a
// wrong pick in the file dialog from filling the memory.
constexpr std::uintmax_t kMaxCsvBytes = 256ull * 1024 * 1024;

std::optional<std::string> fromGbk(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

bool formulaLike(std::string_view text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

void appendCsvField(std::string& out, std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) {
        out += '"';
    }
    if (formulaLike(text) || (!text.empty() && text[0] == '\'')) {
        out += '\'';
    }
    if (!quote) {
        out += text;
        return;
    }
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

class CsvWriter : public SheetWriter {
public:
    CsvWriter(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {
        m_buffer.reserve(kFlushAt + 4096);
        m_buffer += kBom;
    }
    ~CsvWriter() override {
        if (m_file != nullptr) {
            std::fclose(m_file);
            std::remove(m_path.c_str());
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
    bool finish(std::string& error) override {
        flush();
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!m_ok || !closed) {
            std::remove(m_path.c_str());
            error = "无法写入文件: " + m_path;
            return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;

    void appendField(std::string_view text) { appendCsvField(m_buffer, text); }
    void flush() {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            m_ok = false;
        }
        m_buffer.clear();
    }

    std::FILE* m_file;
    std::string m_path;
    std::string m_buffer;
    bool m_ok = true;
};

bool blankRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return std::all_of(cell.begin(), cell.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    });
}

} // namespace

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

std::string CsvField(std::string_view text) {
    std::string out;
    appendCsvField(out, text);
    return out;
}

std::string FromCsvText(std::string text) {
    if (text.size() >= 2 && text[0] == '\'' && (formulaLike(std::string_view(text).substr(1)) || text[1] == '\'')) {
        text.erase(0, 1);
    }
    return text;
}

std::optional<std::string> CsvToUtf8(std::string_view bytes) {
    if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
        if (!Zentra::IsValidUtf8(bytes)) {
            return std::nullopt;
        }
        return std::string(bytes);
    }
    if (Zentra::IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return fromGbk(bytes);
}

std::optional<std::vector<SheetRow>> ParseCsv(std::string_view text, std::string& error) {
    std::vector<SheetRow> rows;
    std::vector<std::string> cells;
    std::string field;
    long long number = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto endRecord = [&] {
        cells.push_back(FromCsvText(std::move(field)));
        field.clear();
        if (!blankRow(cells)) {
            rows.push_back({number, std::move(cells)});
        }
        cells.clear();
        ++number;
    };
    if (n == 0) {
        return rows;
    }
    while (i < n) {
        if (text[i] == '"' && field.empty()) {
            // A quoted field runs to the quote that is not doubled.
            ++i;
            bool closed = false;
            while (i < n) {
                const std::size_t quote = text.find('"', i);
                if (quote == std::string_view::npos) {
                    break;
                }
                field.append(text.substr(i, quote - i));
                if (quote + 1 < n && text[quote + 1] == '"') {
                    field += '"';
                    i = quote + 2;
                    continue;
                }
                i = quote + 1;
                closed = true;
                break;
            }
            if (!closed) {
                error = "CSV 文件格式不正确: 第 " + std::to_string(number) + " 行的引号没有结束";
                return std::nullopt;
            }
            // Text after the closing quote (not RFC 4180) is kept as it stands.
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                field += text[i++];
            }
        }
        if (i >= n) {
            break;
        }
        const char c = text[i];
        if (c == ',') {
            cells.push_back(FromCsvText(std::move(field)));
            field.clear();
            ++i;
        } else if (c == '\r' || c == '\n') {
            endRecord();
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            if (i >= n) {
                return rows;
            }
        } else {
            const std::size_t stop = text.find_first_of(",\r\n", i);
            const std::size_t end = stop == std::string_view::npos ? n : stop;
            field.append(text.substr(i, end - i));
            i = end;
        }
    }
    endRecord();
    return rows;
}

std::unique_ptr<SheetWriter> OpenSheetWriter(const std::string& path, Format format, std::string& error) {
    if (format == Format::xlsx) {
        return OpenXlsxWriter(path, error);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "无法写入文件: " + path;
        return nullptr;
    }
    return std::make_unique<CsvWriter>(file, path);
}

std::optional<std::vector<SheetRow>> ReadSheet(const std::string& path, std::string& error) {
    const std::optional<Format> format = FormatOf(path);
    if (!format) {
        error = std::string(kUnknownFormat);
        return std::nullopt;
    }
    if (*format == Format::xlsx) {
        return ReadXlsx(path, error);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "无法打开文件: " + path;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxCsvBytes) {
        error = "文件太大: " + path;
        return std::nullopt;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) {
        error = "无法读取文件: " + path;
        return std::nullopt;
    }
    const std::optional<std::string> text = CsvToUtf8(bytes);
    if (!text) {
        error = "无法识别文件的编码(应为 UTF-8 或 GBK): " + path;
        return std::nullopt;
    }
    return ParseCsv(*text, error);
}

} // namespace Zentra::Exchange
