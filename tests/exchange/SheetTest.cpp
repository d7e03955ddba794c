// SPDX-License-Identifier: Apache-2.0
#include "exchange/Sheet.h"

#include "exchange/FleetExchange.h"
#include "tests/exchange/Support.h"
#include "vehicle/Text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

using namespace Zentra::Exchange;
using zentra::test::Scratch;
using zentra::test::ToGbk;

namespace {

// Writes the bytes in binary mode, so "\r\n" and embedded NUL bytes reach the file unchanged; the
// temporary stream is flushed and closed at the end of the statement.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode; a missing file gives an empty string rather than an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The XML of one member of a zip archive.
std::string zipMember(const std::filesystem::path& archive, const char* name) {
    // Returns an empty string when the archive cannot be opened or the member is absent, so
    // callers check emptiness before looking inside.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
    if (zip == nullptr) {
        return {};
    }
    std::string text;
    if (zip_file_t* file = zip_fopen(zip, name, 0)) {
        char buffer[4096];
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        zip_fclose(file);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(zip);
    return text;
}

// Each text probes one hazard: a CJK plate, digit strings whose leading zeros or length a number
// cell would lose, leading "=", "+", "-", "@", tab or carriage return that a spreadsheet could run
// as a formula, a leading apostrophe, a comma, quotes, an embedded line break, an empty cell and
// inner spaces.
const std::vector<std::string> kAwkwardTexts = {
    "京A12345",
    "13912345678",
    "11010519491231002X",
    "=HYPERLINK(\"http://x\")",
    "+8613900000000",
    "-5",
    "@SUM(A1)",
    "'quoted",
    "a,b",
    "say \"hi\"",
    "two\r\nlines",
    "",
    "中文 备注",
    "0012",
    "\t=1+2",
    "\r+SUM(B1)",
};

// A workbook made by hand, as no spreadsheet program would make it: the
// first sheet's XML and, when not empty, the shared strings.
void writeWorkbook(const std::filesystem::path& path, const std::string& sheet, const std::string& shared = {}) {
    // The file is removed first so a leftover from an earlier run cannot be opened and merged;
    // ZIP_TRUNCATE alone would still read it.
    std::filesystem::remove(path);
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(zip, nullptr);
    const auto add = [&](const char* name, const std::string& text) {
        // The last argument 0 means libzip does not free the buffer, which stays owned by the
        // caller's string.
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(zip, name, source, ZIP_FL_OVERWRITE), 0);
    };
    // The workbook names a single sheet, so sheet1.xml is the one a reader must pick.
    const std::string workbook = R"(<workbook><sheets><sheet name="车辆" sheetId="1"/></sheets></workbook>)";
    add("xl/workbook.xml", workbook);
    add("xl/worksheets/sheet1.xml", sheet);
    // An empty shared argument leaves the sharedStrings member out entirely, as in workbooks that
    // use only inline strings.
    if (!shared.empty()) {
        add("xl/sharedStrings.xml", shared);
    }
    ASSERT_EQ(zip_close(zip), 0); // compresses the buffers, which must live until here
}

// The text is pasted in without XML escaping, so callers may pass entity references such as "&b;"
// on purpose.
std::string inlineCell(const std::string& reference, const std::string& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string sheetXml(const std::string& rows) {
    return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// The peak resident size of this process since resetPeak().
void resetPeak() {
    // Writing 5 to clear_refs is the Linux request to reset the process's peak resident size
    // (VmHWM).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    ASSERT_TRUE(clear) << "the kernel resets the peak resident size";
}

long peakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The status line looks like "VmHWM:   204800 kB"; std::stol skips the spaces after
            // the label and stops at " kB", and dividing by 1024 gives whole megabytes, here 200.
            // It returns -1 when no such line is found.
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return -1;
}

std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so the comparison does not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// The texts as a header: a workbook has no cell for an empty text, so no
// column for an empty header.
const std::vector<std::string> kAwkwardHeader = [] {
    std::vector<std::string> header = kAwkwardTexts;
    // Only the empty text changes; its column gets a visible placeholder, so the header has as
    // many cells as kAwkwardTexts.
    std::replace(header.begin(), header.end(), std::string(), std::string("(空)"));
    return header;
}();

// The texts as the columns a reader keeps (it compares headers trimmed).
std::vector<std::string_view> columnsOf(const std::vector<std::string>& header) {
    std::vector<std::string_view> columns;
    for (const std::string& text : header) {
        // Trimmed returns a view into text, so header must outlive the returned columns; both
        // callers pass long-lived vectors.
        columns.push_back(Zentra::Trimmed(text));
    }
    return columns;
}

} // namespace

TEST(Csv, FieldsAreQuotedWhenTheyMustAndFormulasAreInert) {
    struct Case {
        std::string text;
        std::string field;
    };
    // A field is quoted only when it holds a comma, a quote or a line break (including a lone
    // "\r"). A leading "=", "+", "-", "@", tab, "\r" or apostrophe gets one more apostrophe in
    // front; a leading apostrophe is doubled, so stripping exactly one on reading restores the
    // original. A tab alone does not force quotes.
    const std::vector<Case> cases = {
        {"京A12345", "京A12345"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"+86", "'+86"},
        {"-5", "'-5"},
        {"@x", "'@x"},
        {"=a,b", "\"'=a,b\""},
        {"'x", "''x"},
        {"\t=cmd|' /C calc'!A0", "'\t=cmd|' /C calc'!A0"},
        {"\r+1", "\"'\r+1\""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

TEST(Csv, WrittenTextsReadBackExactly) {
    const auto path = Scratch("awkward.csv");
    std::string error;
    auto writer = OpenSheetWriter(path.string(), Format::csv, error);
    ASSERT_TRUE(writer) << error;
    // The first row doubles as the header the reader matches against columnsOf(kAwkwardTexts).
    writer->addRow(kAwkwardTexts);
    writer->addRow(std::vector<std::string>{"second"});
    ASSERT_TRUE(writer->finish(error)) << error;

    const std::string bytes = readFile(path);
    // The first three bytes must be the UTF-8 byte-order mark the test's own message names.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark for spreadsheet programs";
    const auto rows = ReadSheet(path.string(), columnsOf(kAwkwardTexts), error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    // Exact equality means the reader removes the apostrophe the writer put before formula-like
    // texts and undoes the quoting.
    EXPECT_EQ(rows->at(0).cells, kAwkwardTexts);
    EXPECT_EQ(rows->at(0).number, 1);
    EXPECT_EQ(rows->at(1).number, 2);
}

TEST(Csv, EncodingsAreDetected) {
    const std::string text = "车牌号码,备注\r\n京A12345,长期合作\r\n";
    // Plain UTF-8 passes through unchanged, a leading byte-order mark is dropped, and GBK is
    // converted to UTF-8.
    const std::string plain = *CsvToUtf8(text);
    EXPECT_EQ(plain, text);
    EXPECT_EQ(*CsvToUtf8("\xEF\xBB\xBF" + text), text);
    EXPECT_EQ(*CsvToUtf8(ToGbk(text)), text);
    // After a byte-order mark the rest must be valid UTF-8; no GBK fallback is tried.
    EXPECT_FALSE(CsvToUtf8("\xEF\xBB\xBF\xFF\xFE")) << "a byte-order mark promises UTF-8";
    EXPECT_FALSE(CsvToUtf8("\x81\x20\xFF"));
}

TEST(Csv, RecordsAndTheirRowNumbers) {
    std::string error;
    const auto rows = ParseCsv("a,b\n\n\"x\ny\",z\r\n ,\r\nlast", error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 3u) << "blank rows are left out";
    EXPECT_EQ(rows->at(0).number, 1);
    EXPECT_EQ(rows->at(1).cells, (std::vector<std::string>{"x\ny", "z"}));
    EXPECT_EQ(rows->at(1).number, 3);
    EXPECT_EQ(rows->at(2).cells, std::vector<std::string>{"last"});
    EXPECT_EQ(rows->at(2).number, 5);

    // The quote opened in record 2 never closes, and the error names that record.
    EXPECT_FALSE(ParseCsv("a,b\n\"open,c\n", error));
    EXPECT_NE(error.find("第 2 行"), std::string::npos) << error;
}

TEST(Xlsx, EveryCellIsTextAndReadsBack) {
    const auto path = Scratch("awkward.xlsx");
    std::string error;
    auto writer = OpenSheetWriter(path.string(), Format::xlsx, error);
    ASSERT_TRUE(writer) << error;
    // A header out to column AC, so the cell there is kept.
    std::vector<std::string> header = kAwkwardHeader;
    while (header.size() < 29) {
        // A to Z are 26 columns, then AA, AB and AC make 29, so index 28 is AC and every column up
        // to it has a header.
        header.push_back("列" + std::to_string(header.size() + 1));
    }
    writer->addRow(header);
    // Thirty cells, one more than the header; the 30th is empty and has no header, which is why
    // the read row below has 29 cells.
    std::vector<std::string> gap(30);
    gap[0] = "first";
    gap[28] = "AC";
    writer->addRow(gap);
    ASSERT_TRUE(writer->finish(error)) << error;

    const std::string sheet = zipMember(path, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    // Every cell must be written as an inline string: no formula element and no numeric value
    // element.
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula in the sheet";
    EXPECT_EQ(sheet.find("<v>"), std::string::npos) << "no number: a mobile or an ID number would be rounded";

    const auto rows = ReadSheet(path.string(), columnsOf(header), error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).cells, header);
    ASSERT_EQ(rows->at(1).cells.size(), 29u);
    EXPECT_EQ(rows->at(1).cells[0], "first");
    EXPECT_EQ(rows->at(1).cells[28], "AC");
    EXPECT_EQ(rows->at(1).number, 2);
}

TEST(Sheet, DamagedOrWrongFilesAreRefusedWithAReason) {
    const auto textAsXlsx = Scratch("text.xlsx");
    writeFile(textAsXlsx, "车牌号码,备注\n");
    const auto truncated = Scratch("truncated.xlsx");
    {
        std::string error;
        auto writer = OpenSheetWriter(Scratch("whole.xlsx").string(), Format::xlsx, error);
        writer->addRow(kAwkwardTexts);
        ASSERT_TRUE(writer->finish(error));
        const std::string whole = readFile(Scratch("whole.xlsx"));
        writeFile(truncated, whole.substr(0, whole.size() / 2));
    }
    // Entities that multiply a text: no workbook part declares a type.
    const auto doctype = Scratch("doctype.xlsx");
    // The entities expand to 3 × 10 × 10 = 300 letters. The expected refusal shows a DOCTYPE is
    // rejected outright as not a workbook rather than expanded.
    writeWorkbook(doctype, R"(<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)" +
                               sheetXml("<row>" + inlineCell("A1", "&b;&b;&b;") + "</row>"));
    const auto notGbk = Scratch("binary.csv");
    // The explicit length of 5 keeps the embedded NUL byte, which a C-string constructor would cut
    // off.
    writeFile(notGbk, std::string("\x81\x20\xFF\x00\x01", 5));

    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    // Each reason is matched as a substring of the error, so the rest of the wording may change
    // freely.
    const std::vector<Case> cases = {
        {textAsXlsx, "不是 .xlsx"},
        {truncated, "不是 .xlsx"},
        {doctype, "不是 .xlsx"},
        {notGbk, "编码"},
        {Scratch("missing.csv"), "无法打开"},
        {Scratch("missing.xlsx"), "无法打开"},
        {Scratch("fleet.txt"), "格式不支持"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadSheet(c.path.string(), columnsOf(kAwkwardTexts), error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST(Sheet, AFileThatCannotBeWrittenIsReported) {
    for (Format format : {Format::csv, Format::xlsx}) {
        std::string error;
        // The failure may show when the writer is opened or only at finish(); either way the same
        // message must come out.
        auto writer = OpenSheetWriter("/nonexistent-folder/fleet.x", format, error);
        if (writer) {
            writer->addRow(kAwkwardTexts);
            EXPECT_FALSE(writer->finish(error));
        }
        EXPECT_NE(error.find("无法写入文件"), std::string::npos) << error;
    }
}

TEST(Sheet, OnlyTheKnownColumnsAreKeptFromTheFirstRowThatIsNotBlank) {
    const std::vector<std::string_view> columns = {"车牌号码", "备注"};
    // Blank lines first; an unknown column, a second 车牌号码 (the first
    // counts), a row with text only where nothing is kept (not blank), and
    // a record cut by a comma without quotes.
    const auto csv = Scratch("columns.csv");
    // Records 1 and 2 are blank; record 3 is the header, matched after trimming, where the second
    // 车牌号码 is ignored. Record 5 keeps two empty cells because it holds text elsewhere; record 6 is
    // blank and dropped. Record 7 has five fields against four header columns, so extraFields is
    // set.
    writeFile(csv, "\r\n,,\r\n车牌号码, 其他 , 备注 ,车牌号码\r\n京A00001,x,m1,dup\r\n,only,,\r\n,,,\r\n"
                   "京A00003,,备注,有逗号,\r\n京A00004,,\"备注,有引号\",\r\n");
    std::string error;
    const auto rows = ReadSheet(csv.string(), columns, error);
    ASSERT_TRUE(rows) << error;
    struct Row {
        long long number;
        std::vector<std::string> cells;
        bool extra;
    };
    // The header row is returned with its cells untrimmed, as " 备注 " shows.
    const std::vector<Row> expected = {{3, {"车牌号码", " 备注 "}, false},
                                       {4, {"京A00001", "m1"}, false},
                                       {5, {"", ""}, false},
                                       {7, {"京A00003", "备注"}, true},
                                       {8, {"京A00004", "备注,有引号"}, false}};
    ASSERT_EQ(rows->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows->at(i).number, expected[i].number) << i;
        EXPECT_EQ(rows->at(i).cells, expected[i].cells) << i;
        EXPECT_EQ(rows->at(i).extraFields, expected[i].extra) << i;
    }

    // A workbook lists a row's cells in any order and may leave out the
    // references; the kept columns come in column order all the same.
    const auto xlsx = Scratch("columns.xlsx");
    // The second row has no r attribute, so it becomes row 3, after row 2. The unreferenced cell
    // after A3 falls in column B, which is not kept. XFD4 lies in the sheet's last column, so row
    // 4 keeps two empty cells.
    writeWorkbook(xlsx, sheetXml("<row r=\"2\">" + inlineCell("C2", "备注") + inlineCell("A2", "车牌号码") + "</row>" +
                                 "<row>" + inlineCell("A3", "京A00001") + "<c><v>7</v></c>" + inlineCell("C3", "m1") +
                                 "</row><row>" + inlineCell("XFD4", "far") + "</row>"));
    const auto book = ReadSheet(xlsx.string(), columns, error);
    ASSERT_TRUE(book) << error;
    ASSERT_EQ(book->size(), 3u);
    EXPECT_EQ(book->at(0).cells, (std::vector<std::string>{"车牌号码", "备注"}));
    EXPECT_EQ(book->at(1).cells, (std::vector<std::string>{"京A00001", "m1"}));
    EXPECT_EQ(book->at(1).number, 3);
    EXPECT_EQ(book->at(2).cells, (std::vector<std::string>{"", ""}));
}

TEST(Sheet, AFilePastALimitIsRefusedNamingIt) {
    const std::string header = "车牌号码,备注\r\n";
    writeFile(Scratch("rows.csv"), header + "京A00001,\r\n京A00002,\r\n京A00003,\r\n");
    // 3 << 20 is 3 MiB of "x", over the lowered 2 MiB file limit; 3 << 19 in text.csv is 1.5 MiB,
    // over a 1 MiB text limit.
    writeFile(Scratch("big.csv"), header + "京A00001," + std::string(3 << 20, 'x') + "\r\n");
    writeFile(Scratch("text.csv"), header + "京A00001," + std::string(3 << 19, 'x') + "\r\n");
    // Four rows against a lowered limit of 2.
    writeWorkbook(Scratch("rows.xlsx"), sheetXml(repeated("<row>" + inlineCell("A1", "京A00001") + "</row>", 4)));
    // Each row is 26 bytes of XML, so the sheet unpacks to about 2.6 MB, over the lowered 1 MiB.
    writeWorkbook(Scratch("inflated.xlsx"), sheetXml(repeated("<row><c><v>1</v></c></row>", 100000)));
    writeWorkbook(Scratch("shared.xlsx"), sheetXml("<row><c t=\"s\"><v>0</v></c></row>"),
                  "<sst>" + repeated("<si><t>x</t></si>", 200000) + "</sst>");
    writeWorkbook(Scratch("text.xlsx"), sheetXml("<row>" + inlineCell("A1", "车牌号码") + "</row><row>" +
                                                 inlineCell("A2", std::string(3 << 19, 'x')) + "</row>"));
    writeWorkbook(
        Scratch("sharedtext.xlsx"),
        sheetXml("<row>" + inlineCell("A1", "车牌号码") + "</row>" + repeated("<row><c t=\"s\"><v>0</v></c></row>", 3)),
        "<sst><si><t>" + std::string(1 << 19, 'x') + "</t></si></sst>");

    // Each case lowers one limit.
    const struct {
        const char* file;
        void (*lower)(SheetLimits&);
        std::string error;
    } cases[] = {
        {"rows.csv", [](SheetLimits& l) { l.rows = 2; }, "文件太大, 无法导入: 车辆超过 2 行, 请分成几个文件导入"},
        {"big.csv", [](SheetLimits& l) { l.fileBytes = 2 << 20; }, "文件太大, 无法导入: CSV 文件超过 2 MB"},
        {"text.csv", [](SheetLimits& l) { l.textBytes = 1 << 20; }, "文件太大, 无法导入: 单元格中的文字共超过 1 MB"},
        {"rows.xlsx", [](SheetLimits& l) { l.rows = 2; }, "文件太大, 无法导入: 车辆超过 2 行, 请分成几个文件导入"},
        {"inflated.xlsx", [](SheetLimits& l) { l.inflatedBytes = 1 << 20; },
         "文件太大, 无法导入: 工作簿解压后超过 1 MB"},
        {"shared.xlsx", [](SheetLimits& l) { l.sharedStringBytes = 1 << 20; },
         "文件太大, 无法导入: 工作簿的共享文字超过 1 MB"},
        {"text.xlsx", [](SheetLimits& l) { l.textBytes = 1 << 20; }, "文件太大, 无法导入: 单元格中的文字共超过 1 MB"},
        {"sharedtext.xlsx", [](SheetLimits& l) { l.textBytes = 1 << 20; },
         "文件太大, 无法导入: 单元格中的文字共超过 1 MB"},
    };
    const std::vector<std::string_view> columns = {"车牌号码", "备注"};
    for (const auto& c : cases) {
        SheetLimits lowered;
        c.lower(lowered);
        std::string error;
        EXPECT_FALSE(ReadSheet(Scratch(c.file).string(), columns, error, lowered)) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        // Reading each file again with the default limits must succeed, so every default lies
        // above these sizes.
        EXPECT_TRUE(ReadSheet(Scratch(c.file).string(), columns, error)) << c.file << " within the usual limits";
    }
}

TEST(Xlsx, RowNumbersOutsideASheetAreRefusedNotWrapped) {
    const std::vector<std::string_view> columns = {"车牌号码"};
    const std::string header = "<row r=\"1\">" + inlineCell("A1", "车牌号码") + "</row>";
    // In order: the largest 64-bit row followed by a row without r, whose implied next number
    // would overflow; a number past 64 bits; a negative number; and the sheet's last row,
    // 1,048,576, followed by an implied row past it.
    const std::string cases[] = {
        "<row r=\"9223372036854775807\">" + inlineCell("A1", "京A00001") + "</row><row>" + inlineCell("A1", "x") +
            "</row>",
        "<row r=\"99999999999999999999\">" + inlineCell("A1", "京A00001") + "</row>",
        "<row r=\"-3\">" + inlineCell("A1", "京A00001") + "</row>",
        "<row r=\"1048576\">" + inlineCell("A1", "京A00001") + "</row><row>" + inlineCell("A1", "x") + "</row>",
    };
    for (const std::string& rows : cases) {
        writeWorkbook(Scratch("rownumber.xlsx"), sheetXml(header + rows));
        std::string error;
        EXPECT_FALSE(ReadSheet(Scratch("rownumber.xlsx").string(), columns, error)) << rows;
        EXPECT_EQ(error, "文件已损坏或不是 .xlsx 工作簿: 行号无效") << rows;
    }
    // The last row itself is accepted, so only rows beyond it are refused.
    writeWorkbook(Scratch("lastrow.xlsx"),
                  sheetXml(header + "<row r=\"1048576\">" + inlineCell("A1", "京A00001") + "</row>"));
    std::string error;
    const auto last = ReadSheet(Scratch("lastrow.xlsx").string(), columns, error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(last->back().number, 1048576);
}

// Files made to stop the program: each is refused (or its bad row is) at a
// small, measured cost.
TEST(Sheet, HostileFilesAreRefusedWithLittleMemory) {
    const std::string header = "<row>" + inlineCell("A1", "车牌号码") + inlineCell("B1", "随车手机") + "</row>";
    // About 4 KB packed: 120,000 rows, each with a cell in the last column.
    writeWorkbook(Scratch("xfd.xlsx"), sheetXml(header + repeated("<row><c r=\"XFD1\"><v>1</v></c></row>", 120000)));
    // About 100 KB packed, 100 MB of tiny shared strings unpacked.
    writeWorkbook(Scratch("bomb.xlsx"), sheetXml(header),
                  "<sst>" + repeated("<si><t>x</t></si>", 6'000'000) + "</sst>");
    const std::string csvHeader = "车牌号码,随车手机,司机信息,拖挂及轮轴,货厢结构,车长,吨位\r\n";
    // A data row with eight million empty fields refuses only that row, through kExtraFields, and
    // the plan still holds one row.
    writeFile(Scratch("commas.csv"), csvHeader + "京A00001" + std::string(8'000'000, ',') + "\r\n");
    // Its first non-blank record, "x" and the commas, is taken as the header, so every needed
    // column is reported missing.
    writeFile(Scratch("commas-header.csv"), "x" + std::string(8'000'000, ',') + "\r\n" + csvHeader);

    const struct {
        const char* file;
        std::string error;      // of the file as a whole
        std::string rowRefusal; // or of its one row
    } cases[] = {
        {"xfd.xlsx", "文件太大, 无法导入: 车辆超过 100000 行, 请分成几个文件导入", {}},
        {"bomb.xlsx", "文件太大, 无法导入: 工作簿的共享文字超过 32 MB", {}},
        {"commas.csv", {}, std::string(kExtraFields)},
        {"commas-header.csv", "文件缺少以下列: 车牌号码, 随车手机, 司机信息, 拖挂及轮轴, 货厢结构, 车长, 吨位", {}},
    };
    for (const auto& c : cases) {
        // The peak is reset before each plan so one case's memory does not count toward the next.
        resetPeak();
        const ImportPlan plan = PlanImport(Scratch(c.file).string(), core.store, "13900000000");
        const long peak = peakMegabytes();
        EXPECT_EQ(plan.error, c.error) << c.file;
        if (c.error.empty()) {
            ASSERT_EQ(plan.rows.size(), 1u) << c.file;
            EXPECT_EQ(plan.rows[0].refusal, c.rowRefusal) << c.file;
        }
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer keeps freed memory aside and adds its own.
        EXPECT_LT(peak, 200) << c.file << ": peak resident size in MB";
#endif
        std::printf("%s: peak %ld MB\n", c.file, peak);
    }
}

TEST(Sheet, AnExportReplacesTheOldFileOnlyWhenWholeAndKeepsItPrivate) {
    const auto folder = Scratch("replace");
    std::filesystem::create_directories(folder);
    for (const char* name : {"fleet.csv", "fleet.xlsx"}) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        const Format format = *FormatOf(name);
        writeFile(path, "the earlier export");
        ::chmod(path.c_str(), 0644);
        std::string error;
        {
            // Dropped half-way, as when the program stops: nothing changes.
            auto dropped = OpenSheetWriter(path.string(), format, error);
            ASSERT_TRUE(dropped) << error;
            dropped->addRow(kAwkwardHeader);
        }
        EXPECT_EQ(readFile(path), "the earlier export");
        EXPECT_EQ(fileNames(folder), std::vector<std::string>{name}) << "no temporary file is left";

        auto writer = OpenSheetWriter(path.string(), format, error);
        ASSERT_TRUE(writer) << error;
        writer->addRow(kAwkwardHeader);
        writer->addRow(kAwkwardTexts);
        // Rows are only buffered or written aside; the target keeps its old content until finish()
        // succeeds.
        EXPECT_EQ(readFile(path), "the earlier export") << "not before finish()";
        ASSERT_TRUE(writer->finish(error)) << error;
        const auto rows = ReadSheet(path.string(), columnsOf(kAwkwardHeader), error);
        ASSERT_TRUE(rows) << error;
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ(rows->back().cells, kAwkwardTexts);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "it holds ID numbers and mobiles";
        // After a finished export the folder again holds just the one file.
        EXPECT_EQ(fileNames(folder), std::vector<std::string>{name});
        // Removed so the next format starts from its own earlier export.
        std::filesystem::remove(path);
    }
}
