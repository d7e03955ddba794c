#include "exchange/Sheet.h"

#include "tests/exchange/Support.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zip.h>

using namespace Zentra::Exchange;
using zentra::test::Scratch;
using zentra::test::ToGbk;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The XML of one member of a zip archive.
std::string zipMember(const std::filesystem::path& archive, const char* name) {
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
    zip_discard(zip);
    return text;
}

const std::vector<std::string> kAwkwardTexts = {
    "京A12345",
    "13912345678",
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
};

} // namespace

TEST(Csv, FieldsAreQuotedWhenTheyMustAndFormulasAreInert) {
    struct Case {
        std::string text;
        std::string field;
    };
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
    writer->addRow(kAwkwardTexts);
    writer->addRow(std::vector<std::string>{"second"});
    ASSERT_TRUE(writer->finish(error)) << error;

    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark for spreadsheet programs";
    const auto rows = ReadSheet(path.string(), error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).cells, kAwkwardTexts);
    EXPECT_EQ(rows->at(0).number, 1);
    EXPECT_EQ(rows->at(1).number, 2);
}

TEST(Csv, EncodingsAreDetected) {
    const std::string text = "车牌号码,备注\r\n京A12345,长期合作\r\n";
    const std::string plain = *CsvToUtf8(text);
    EXPECT_EQ(plain, text);
    EXPECT_EQ(*CsvToUtf8("\xEF\xBB\xBF" + text), text);
    EXPECT_EQ(*CsvToUtf8(ToGbk(text)), text);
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

    EXPECT_FALSE(ParseCsv("a,b\n\"open,c\n", error));
    EXPECT_NE(error.find("第 2 行"), std::string::npos) << error;
}

TEST(Xlsx, EveryCellIsTextAndReadsBack) {
    const auto path = Scratch("awkward.xlsx");
    std::string error;
    auto writer = OpenSheetWriter(path.string(), Format::xlsx, error);
    ASSERT_TRUE(writer) << error;
    writer->addRow(kAwkwardTexts);
    std::vector<std::string> gap(30);
    gap[0] = "first";
    gap[28] = "AC";
    writer->addRow(gap);
    ASSERT_TRUE(writer->finish(error)) << error;

    const std::string sheet = zipMember(path, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula in the sheet";
    EXPECT_EQ(sheet.find("<c r=\"B1\"><v>"), std::string::npos) << "the mobile is no number";

    const auto rows = ReadSheet(path.string(), error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).cells, kAwkwardTexts);
    ASSERT_EQ(rows->at(1).cells.size(), 29u);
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
    const auto notGbk = Scratch("binary.csv");
    writeFile(notGbk, std::string("\x81\x20\xFF\x00\x01", 5));

    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {textAsXlsx, "不是 .xlsx"},
        {truncated, "不是 .xlsx"},
        {notGbk, "编码"},
        {Scratch("missing.csv"), "无法打开"},
        {Scratch("missing.xlsx"), "无法打开"},
        {Scratch("fleet.txt"), "格式不支持"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadSheet(c.path.string(), error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST(Sheet, AFileThatCannotBeWrittenIsReported) {
    for (Format format : {Format::csv, Format::xlsx}) {
        std::string error;
        auto writer = OpenSheetWriter("/nonexistent-folder/fleet.x", format, error);
        if (writer) {
            writer->addRow(kAwkwardTexts);
            EXPECT_FALSE(writer->finish(error));
        }
        EXPECT_NE(error.find("无法写入文件"), std::string::npos) << error;
    }
}
