// SPDX-License-Identifier: Apache-2.0
#include "exchange/Xlsx.h"

#include "exchange/ReplacedFile.h"
#include "exchange/SheetTable.h"
#include "vehicle/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <expat.h>
#include <functional>
#include <xlsxwriter.h>
#include <zip.h>

namespace Zentra::Exchange {
namespace {

constexpr int kMaxColumn = 16384;      // the widest sheet a spreadsheet program makes
constexpr long long kMaxRow = 1048576; // and its longest
constexpr std::string_view kSheetMember = "xl/worksheets/sheet1.xml";

std::string damaged(std::string_view what) {
    return "文件已损坏或不是 .xlsx 工作簿: " + std::string(what);
}

bool rowsOfWorkbook(const std::string& path, long long& rows);

class XlsxWriter : public SheetWriter {
public:
    XlsxWriter(std::unique_ptr<ReplacedFile> target, lxw_workbook* book, lxw_worksheet* sheet)
        : m_target(std::move(target)), m_book(book), m_sheet(sheet) {}
    ~XlsxWriter() override {
        if (m_book != nullptr) {
            workbook_close(m_book); // into the temporary file, which goes with m_target
        }
    }
    void addRow(std::span<const std::string> cells) override {
        lxw_col_t column = 0;
        bool any = false;
        for (const std::string& cell : cells) {
            // Every cell a string: a mobile or an 18-digit ID number stays
            // as typed (a number cell would round it), and a string cell is
            // never taken for a formula.
            if (!cell.empty() && m_error == LXW_NO_ERROR) {
                m_error = worksheet_write_string(m_sheet, m_row, column, cell.c_str(), nullptr);
                any = true;
            }
            ++column;
        }
        m_rowsWithCells += any ? 1 : 0;
        ++m_row;
    }
    bool finish(std::string& error) override {
        const lxw_error closed = workbook_close(m_book);
        const int closeErrno = errno;
        m_book = nullptr;
        const lxw_error failure = m_error != LXW_NO_ERROR ? m_error : closed;
        if (failure != LXW_NO_ERROR) {
            error = m_target->failure(ReplacedFile::reasonOf(closeErrno));
            return false;
        }
        // The library does not look at its writes to the rows' temporary
        // file: on a full disk it packs a cut sheet and reports success. So
        // the workbook is read back before it takes the old file's place.
        long long rows = 0;
        if (!rowsOfWorkbook(m_target->temporary(), rows) || rows != m_rowsWithCells) {
            error = m_target->failure("写出的工作簿不完整, 可能是磁盘空间不足");
            return false;
        }
        return m_target->commit(error);
    }

private:
    std::unique_ptr<ReplacedFile> m_target;
    lxw_workbook* m_book;
    lxw_worksheet* m_sheet;
    lxw_row_t m_row = 0;
    long long m_rowsWithCells = 0;
    lxw_error m_error = LXW_NO_ERROR;
};

// The bytes unpacked so far of every member of one workbook, and their cap.
struct Inflation {
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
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
    bool parse(zip_t* archive, const std::string& name, bool missingOk, Inflation& inflation, std::string& error) {
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        if (file == nullptr) {
            if (missingOk) {
                return true;
            }
            error = damaged("缺少 " + name);
            return false;
        }
        XML_Parser parser = XML_ParserCreate("UTF-8");
        m_parser = parser;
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
        // No part of a workbook declares a document type; one that does may
        // define entities that multiply its text.
        XML_SetStartDoctypeDeclHandler(parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            static_cast<XmlMember*>(self)->stop({});
        });
        char buffer[1 << 16];
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                ok = false;
                break;
            }
            inflation.used += static_cast<std::uint64_t>(got);
            if (inflation.used > inflation.limit) {
                stop(LimitRefusal("工作簿解压后超过 " + Megabytes(inflation.limit)));
            }
            if (m_stop) {
                ok = false;
                break;
            }
            if (XML_Parse(parser, buffer, static_cast<int>(got), got == 0) == XML_STATUS_ERROR || m_stop) {
                ok = false;
                break;
            }
            if (got == 0) {
                break;
            }
        }
        m_parser = nullptr;
        XML_ParserFree(parser);
        zip_fclose(file);
        if (!ok) {
            error = m_stop && !m_stopReason.empty() ? m_stopReason : damaged(name);
        }
        return ok;
    }
    // Ends the parse with the current callback; `reason` (if any) is the
    // error parse() gives.
    void stop(std::string reason) {
        if (!m_stop) {
            m_stop = true;
            m_stopReason = std::move(reason);
            if (m_parser != nullptr) {
                // No further handler runs, so the rest of the piece being
                // parsed cannot pass a limit.
                XML_StopParser(m_parser, XML_FALSE);
            }
        }
    }

private:
    Start m_start;
    End m_end;
    Text m_text;
    XML_Parser m_parser = nullptr;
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
std::string firstSheetPath(zip_t* archive, Inflation& inflation, std::string& error) {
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
    if (!workbook.parse(archive, "xl/workbook.xml", false, inflation, error)) {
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
    if (!id.empty() && !relations.parse(archive, "xl/_rels/workbook.xml.rels", true, inflation, error)) {
        return {};
    }
    if (target.empty()) {
        return std::string(kSheetMember);
    }
    if (target.front() == '/') {
        return target.substr(1);
    }
    return "xl/" + target;
}

} // namespace

std::unique_ptr<SheetWriter> OpenXlsxWriter(const std::string& path, std::string& error) {
    auto target = std::make_unique<ReplacedFile>(path, error);
    if (target->fd() < 0) {
        return nullptr;
    }
    // Rows go straight to a temporary file: a fleet of 100,000 vehicles is
    // written in a pass, not held as a tree of cells. That file goes in the
    // destination's folder too, so a full disk there shows before the old
    // file is touched, and /tmp (often a small RAM disk) plays no part.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Read only; the text lives as long as the writer's target.
    options.tmpdir = const_cast<char*>(target->folder().c_str());
    // The library writes the workbook by name into the file made with mode
    // 0600, which keeps that mode.
    lxw_workbook* book = workbook_new_opt(target->temporary().c_str(), &options);
    lxw_worksheet* sheet = book != nullptr ? workbook_add_worksheet(book, nullptr) : nullptr;
    if (sheet == nullptr) {
        const int why = errno;
        if (book != nullptr) {
            workbook_close(book);
        }
        error = target->failure(ReplacedFile::reasonOf(why));
        return nullptr;
    }
    return std::make_unique<XlsxWriter>(std::move(target), book, sheet);
}

namespace {

// The rows of the first sheet of a workbook as it was written: its "<row "
// tags, counted over the whole member, which libzip checks against the
// archive's CRC as it reads to the end. A plain count, not an XML parse: the
// library writes one tag per row, and the check costs a fraction of the
// export's time.
bool rowsOfWorkbook(const std::string& path, long long& rows) {
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    if (archive == nullptr) {
        return false;
    }
    zip_file_t* file = zip_fopen(archive, std::string(kSheetMember).c_str(), 0);
    bool ok = file != nullptr;
    constexpr std::string_view kTag = "<row ";
    std::string buffer(1 << 16, '\0');
    std::size_t kept = 0; // the end of the last piece, in case a tag spans two
    while (ok) {
        const zip_int64_t got = zip_fread(file, buffer.data() + kept, buffer.size() - kept);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        const std::string_view text(buffer.data(), kept + static_cast<std::size_t>(got));
        for (std::size_t at = text.find(kTag); at != std::string_view::npos; at = text.find(kTag, at + 1)) {
            ++rows;
        }
        kept = std::min(text.size(), kTag.size() - 1);
        std::copy(text.end() - static_cast<std::ptrdiff_t>(kept), text.end(), buffer.begin());
    }
    if (file != nullptr && zip_fclose(file) != 0) {
        ok = false;
    }
    zip_discard(archive);
    return ok;
}

// A row number as the workbook writes it, 1 to kMaxRow; 0 for anything else.
long long rowNumberOf(std::string_view text) {
    long long number = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (code != std::errc() || end != text.data() + text.size() || number < 1 || number > kMaxRow) {
        return 0;
    }
    return number;
}

} // namespace

std::optional<std::vector<SheetRow>> ReadXlsx(const std::string& path, std::span<const std::string_view> columns,
                                              std::string& error, const SheetLimits& limits) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        error = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN ? "无法打开文件: " + path : damaged(path);
        return std::nullopt;
    }
    struct Closer {
        zip_t* archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};

    Inflation inflation{0, limits.inflatedBytes};
    const std::string sheetPath = firstSheetPath(archive, inflation, error);
    if (sheetPath.empty()) {
        return std::nullopt;
    }

    // Shared strings: the text of every <t> of an <si>, runs joined; the
    // phonetic guides (<rPh>) are not part of the text. One buffer with the
    // end of each item: a workbook of a million tiny items costs 8 bytes an
    // item, not a string's 32.
    std::string sharedText;
    std::vector<std::uint64_t> sharedEnds;
    const auto sharedItem = [&](long long index) -> std::string_view {
        if (index < 0 || static_cast<std::size_t>(index) >= sharedEnds.size()) {
            return {};
        }
        const auto at = static_cast<std::size_t>(index);
        const std::uint64_t begin = at == 0 ? 0 : sharedEnds[at - 1];
        return std::string_view(sharedText).substr(begin, sharedEnds[at] - begin);
    };
    bool inItem = false;
    bool inText = false;
    int phonetic = 0;
    XmlMember* self = nullptr;
    const auto sharedFull = [&] {
        if (sharedText.size() + sizeof(std::uint64_t) * sharedEnds.size() > limits.sharedStringBytes) {
            self->stop(LimitRefusal("工作簿的共享文字超过 " + Megabytes(limits.sharedStringBytes)));
            return true;
        }
        return false;
    };
    XmlMember strings(
        [&](const char* name, const char**) {
            const std::string_view element = local(name);
            if (element == "si") {
                inItem = true;
                sharedEnds.push_back(sharedText.size());
                sharedFull();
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
            if (inText && !sharedFull()) {
                sharedText.append(text, static_cast<std::size_t>(length));
                sharedEnds.back() = sharedText.size();
            }
        });
    self = &strings;
    if (!strings.parse(archive, "xl/sharedStrings.xml", true, inflation, error)) {
        return std::nullopt;
    }

    SheetTable table(columns, limits);
    long long rowNumber = 0;
    bool inRow = false;
    long long column = -1;
    bool wanted = false;
    bool shared = false;
    std::string value;
    bool valueFilled = false;
    bool inValue = false;
    bool inCell = false;
    XmlMember sheet(
        [&](const char* name, const char** attributes) {
            const std::string_view element = local(name);
            if (element == "row" && !inRow) {
                const char* r = attribute(attributes, "r");
                rowNumber = r != nullptr ? rowNumberOf(r) : rowNumber + 1;
                if (rowNumber < 1 || rowNumber > kMaxRow) {
                    self->stop(damaged("行号无效"));
                    return;
                }
                inRow = true;
                table.beginRow(rowNumber);
                column = -1;
            } else if (element == "c" && inRow) {
                const char* r = attribute(attributes, "r");
                const char* t = attribute(attributes, "t");
                column = r != nullptr ? columnOf(r) : column + 1;
                shared = t != nullptr && std::string_view(t) == "s";
                wanted = column >= 0 && column < kMaxColumn && table.wants(static_cast<std::size_t>(column));
                value.clear();
                valueFilled = false;
                inCell = true;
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
                long long index = -1;
                if (shared) {
                    std::from_chars(value.data(), value.data() + value.size(), index);
                }
                if (!wanted) {
                    if (shared ? !IsBlank(sharedItem(index)) : valueFilled) {
                        table.filled();
                    }
                    return;
                }
                std::string text = shared ? std::string(sharedItem(index)) : std::move(value);
                if (!table.cell(static_cast<std::size_t>(column), unescaped(std::move(text)))) {
                    self->stop(table.refusal());
                }
                value.clear();
            } else if (element == "row" && inRow) {
                inRow = false;
                if (!table.endRow(0)) {
                    self->stop(table.refusal());
                }
            }
        },
        [&](const char* text, int length) {
            if (!inValue) {
                return;
            }
            const std::string_view piece(text, static_cast<std::size_t>(length));
            if (wanted) {
                value.append(piece);
                if (value.size() > limits.textBytes) {
                    self->stop(TextLimitRefusal(limits.textBytes));
                }
            } else if (shared) {
                // Only the item's number, which no real workbook makes long.
                if (value.size() < 32) {
                    value.append(piece.substr(0, 32));
                }
            } else {
                valueFilled = valueFilled || !IsBlank(piece);
            }
        });
    self = &sheet;
    if (!sheet.parse(archive, sheetPath, false, inflation, error)) {
        return std::nullopt;
    }
    return table.take();
}

} // namespace Zentra::Exchange
