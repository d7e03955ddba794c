#include "exchange/Xlsx.h"

#include <cstdio>
#include <expat.h>
#include <functional>
#include <map>
#include <xlsxwriter.h>
#include <zip.h>

namespace Zentra::Exchange {
namespace {

// Past these a file is refused rather than read: no fleet comes near them,
// and a crafted archive must not fill the memory.
constexpr long long kMaxXmlBytes = 2ll * 1024 * 1024 * 1024;
constexpr long long kMaxCells = 5'000'000;
constexpr int kMaxColumn = 16384; // the widest sheet a spreadsheet program makes

class XlsxWriter : public SheetWriter {
public:
    XlsxWriter(lxw_workbook* book, lxw_worksheet* sheet, std::string path)
        : m_book(book), m_sheet(sheet), m_path(std::move(path)) {}
    ~XlsxWriter() override {
        if (m_book != nullptr) {
            workbook_close(m_book);
            std::remove(m_path.c_str());
        }
    }
    void addRow(std::span<const std::string> cells) override {
        lxw_col_t column = 0;
        for (const std::string& cell : cells) {
            // Every cell a string: a mobile number stays as typed, and a
            // string cell is never taken for a formula.
            if (!cell.empty() && m_error == LXW_NO_ERROR) {
                m_error = worksheet_write_string(m_sheet, m_row, column, cell.c_str(), nullptr);
            }
            ++column;
        }
        ++m_row;
    }
    bool finish(std::string& error) override {
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        const lxw_error failure = m_error != LXW_NO_ERROR ? m_error : closed;
        if (failure != LXW_NO_ERROR) {
            std::remove(m_path.c_str());
            error = "无法写入文件: " + m_path + " (" + lxw_strerror(failure) + ")";
            return false;
        }
        return true;
    }

private:
    lxw_workbook* m_book;
    lxw_worksheet* m_sheet;
    std::string m_path;
    lxw_row_t m_row = 0;
    lxw_error m_error = LXW_NO_ERROR;
};

// Feeds one archive member through an expat parser, piece by piece.
class XmlMember {
public:
    using Start = std::function<void(const char* name, const char** attributes)>;
    using End = std::function<void(const char* name)>;
    using Text = std::function<void(const char* text, int length)>;

    XmlMember(Start start, End end, Text text)
        : m_start(std::move(start)), m_end(std::move(end)), m_text(std::move(text)) {}

    // False when the member is missing (and `missingOk` is false), damaged or
    // too large; `error` then says so.
    bool parse(zip_t* archive, const std::string& name, bool missingOk, std::string& error) {
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        if (file == nullptr) {
            if (missingOk) {
                return true;
            }
            error = "文件已损坏或不是 .xlsx 工作簿: 缺少 " + name;
            return false;
        }
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* self, const XML_Char* element, const XML_Char** attributes) {
                static_cast<XmlMember*>(self)->m_start(element, attributes);
            },
            [](void* self, const XML_Char* element) { static_cast<XmlMember*>(self)->m_end(element); });
        XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* text, int length) {
            static_cast<XmlMember*>(self)->m_text(text, length);
        });
        char buffer[1 << 16];
        long long total = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                ok = false;
                break;
            }
            total += got;
            if (total > kMaxXmlBytes || m_stop) {
                ok = false;
                break;
            }
            if (XML_Parse(parser, buffer, static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
                ok = false;
                break;
            }
            if (got == 0) {
                break;
            }
        }
        XML_ParserFree(parser);
        zip_fclose(file);
        if (!ok) {
            error = m_stop && !m_stopReason.empty() ? m_stopReason : "文件已损坏或不是 .xlsx 工作簿: " + name;
        }
        return ok;
    }
    void stop(std::string reason) {
        m_stop = true;
        m_stopReason = std::move(reason);
    }

private:
    Start m_start;
    End m_end;
    Text m_text;
    bool m_stop = false;
    std::string m_stopReason;
};

const char* attribute(const char** attributes, std::string_view name) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (name == attributes[i]) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// The local part of an element name ("x:c" and "c" are the same element).
std::string_view local(const char* name) {
    std::string_view text(name);
    const std::size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The zero-based column of a cell reference such as "AB12", or -1.
int columnOf(std::string_view reference) {
    int column = 0;
    std::size_t i = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z') {
        column = column * 26 + (reference[i] - 'A' + 1);
        if (column > kMaxColumn) {
            return -1;
        }
        ++i;
    }
    return i == 0 ? -1 : column - 1;
}

// Texts in the workbook escape the characters XML cannot hold (a CR, most
// control characters) as "_xHHHH_"; this puts them back.
std::string unescaped(std::string text) {
    std::size_t at = text.find("_x");
    if (at == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find("_x", at)) {
        unsigned code = 0;
        bool hex = at + 7 <= text.size() && text[at + 6] == '_';
        for (std::size_t i = at + 2; hex && i < at + 6; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            hex = digit >= 0;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        if (!hex) {
            at += 2;
            continue;
        }
        out.append(text, from, at - from);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        at += 7;
        from = at;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The path of the first sheet: the workbook names it by relationship id, the
// relationships give its part name.
std::string firstSheetPath(zip_t* archive, std::string& error) {
    std::string id;
    bool found = false;
    XmlMember workbook(
        [&](const char* name, const char** attributes) {
            if (found || local(name) != "sheet") {
                return;
            }
            found = true;
            for (int i = 0; attributes[i] != nullptr; i += 2) {
                if (local(attributes[i]) == "id") {
                    id = attributes[i + 1];
                }
            }
        },
        [](const char*) {}, [](const char*, int) {});
    if (!workbook.parse(archive, "xl/workbook.xml", false, error)) {
        return {};
    }
    std::string target;
    XmlMember relations(
        [&](const char* name, const char** attributes) {
            const char* rid = attribute(attributes, "Id");
            const char* where = attribute(attributes, "Target");
            if (local(name) == "Relationship" && rid != nullptr && where != nullptr && id == rid) {
                target = where;
            }
        },
        [](const char*) {}, [](const char*, int) {});
    if (!id.empty() && !relations.parse(archive, "xl/_rels/workbook.xml.rels", true, error)) {
        return {};
    }
    if (target.empty()) {
        return "xl/worksheets/sheet1.xml";
    }
    if (target.front() == '/') {
        return target.substr(1);
    }
    return "xl/" + target;
}

} // namespace

std::unique_ptr<SheetWriter> OpenXlsxWriter(const std::string& path, std::string& error) {
    // Rows go straight to a temporary file: a fleet of 100,000 vehicles is
    // written in a pass, not held as a tree of cells.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = book != nullptr ? workbook_add_worksheet(book, nullptr) : nullptr;
    if (sheet == nullptr) {
        if (book != nullptr) {
            workbook_close(book);
        }
        error = "无法写入文件: " + path;
        return nullptr;
    }
    return std::make_unique<XlsxWriter>(book, sheet, path);
}

std::optional<std::vector<SheetRow>> ReadXlsx(const std::string& path, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        error = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN ? "无法打开文件: " + path
                                                            : "文件已损坏或不是 .xlsx 工作簿: " + path;
        return std::nullopt;
    }
    struct Closer {
        zip_t* archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};

    const std::string sheetPath = firstSheetPath(archive, error);
    if (sheetPath.empty()) {
        return std::nullopt;
    }

    // Shared strings: the text of every <t> of an <si>, runs joined; the
    // phonetic guides (<rPh>) are not part of the text.
    std::vector<std::string> shared;
    long long cells = 0;
    bool inItem = false;
    bool inText = false;
    int phonetic = 0;
    XmlMember strings(
        [&](const char* name, const char**) {
            const std::string_view element = local(name);
            if (element == "si") {
                inItem = true;
                shared.emplace_back();
            } else if (element == "rPh") {
                ++phonetic;
            } else if (element == "t") {
                inText = inItem && phonetic == 0;
            }
        },
        [&](const char* name) {
            const std::string_view element = local(name);
            if (element == "si") {
                inItem = false;
            } else if (element == "rPh") {
                --phonetic;
            } else if (element == "t") {
                inText = false;
            }
        },
        [&](const char* text, int length) {
            if (inText) {
                shared.back().append(text, static_cast<std::size_t>(length));
            }
        });
    if (!strings.parse(archive, "xl/sharedStrings.xml", true, error)) {
        return std::nullopt;
    }

    std::vector<SheetRow> rows;
    long long rowNumber = 0;
    int column = -1;
    std::string type;
    std::string value;
    bool inValue = false;
    bool inCell = false;
    XmlMember* self = nullptr;
    XmlMember sheet(
        [&](const char* name, const char** attributes) {
            const std::string_view element = local(name);
            if (element == "row") {
                const char* r = attribute(attributes, "r");
                rowNumber = r != nullptr ? std::atoll(r) : rowNumber + 1;
                rows.push_back({rowNumber, {}});
                column = -1;
            } else if (element == "c" && !rows.empty()) {
                const char* r = attribute(attributes, "r");
                const char* t = attribute(attributes, "t");
                column = r != nullptr ? columnOf(r) : column + 1;
                type = t != nullptr ? t : "";
                value.clear();
                inCell = true;
                if (++cells > kMaxCells) {
                    self->stop("文件太大: " + path);
                }
            } else if ((element == "v" || element == "t") && inCell) {
                inValue = true;
            }
        },
        [&](const char* name) {
            const std::string_view element = local(name);
            if (element == "v" || element == "t") {
                inValue = false;
            } else if (element == "c" && inCell) {
                inCell = false;
                if (column < 0 || column >= kMaxColumn) {
                    return;
                }
                std::string text;
                if (type == "s") {
                    const long long index = std::atoll(value.c_str());
                    if (index >= 0 && static_cast<std::size_t>(index) < shared.size()) {
                        text = shared[static_cast<std::size_t>(index)];
                    }
                } else {
                    text = std::move(value);
                }
                std::vector<std::string>& row = rows.back().cells;
                if (row.size() <= static_cast<std::size_t>(column)) {
                    row.resize(static_cast<std::size_t>(column) + 1);
                }
                row[static_cast<std::size_t>(column)] = unescaped(std::move(text));
                value.clear();
            }
        },
        [&](const char* text, int length) {
            if (inValue) {
                value.append(text, static_cast<std::size_t>(length));
            }
        });
    self = &sheet;
    if (!sheet.parse(archive, sheetPath, false, error)) {
        return std::nullopt;
    }
    std::erase_if(rows, [](const SheetRow& row) {
        for (const std::string& cell : row.cells) {
            for (char c : cell) {
                if (static_cast<unsigned char>(c) > 0x20) {
                    return false;
                }
            }
        }
        return true;
    });
    return rows;
}

} // namespace Zentra::Exchange
