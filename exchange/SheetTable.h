// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "exchange/Sheet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the CSV and the .xlsx readers share: the rows they hand over, cell by
// cell, become the table ReadSheet returns, holding only the columns asked
// for and refusing a file past the limits.
namespace Zentra::Exchange {

// "文件太大, 无法导入: ..." with what passed which limit.
std::string LimitRefusal(std::string_view what);
// "32 MB" for a limit in bytes.
std::string Megabytes(std::uint64_t bytes);
// The refusal of a file whose cells hold more text than `bytes`.
std::string TextLimitRefusal(std::uint64_t bytes);

class SheetTable {
public:
    SheetTable(std::span<const std::string_view> columns, const SheetLimits& limits);

    void beginRow(long long number);
    // Whether the text of a cell in `column` is wanted: every cell of a row
    // that may be the header, then the kept columns only. A reader may skip
    // collecting the text of a cell that is not wanted.
    bool wants(std::size_t column) const;
    // A wanted cell's text. False once a limit is passed (refusal() says
    // which): the reader stops.
    bool cell(std::size_t column, std::string text);
    // A cell that is not wanted has text: its row is not blank.
    void filled() { m_filled = true; }
    // `fields`: how many fields the record had (CSV), or 0 when not counted.
    bool endRow(std::size_t fields);

    const std::string& refusal() const { return m_refusal; }
    std::vector<SheetRow> take() { return std::move(m_rows); }

private:
    bool refuse(std::string why);
    std::optional<std::size_t> slotOf(std::size_t column) const;

    std::span<const std::string_view> m_columns;
    SheetLimits m_limits;
    bool m_haveHeader = false;
    // The kept columns, in the file's order, and while the header is read
    // the known headers met so far with their columns.
    std::vector<std::pair<std::size_t, std::string>> m_kept;
    std::size_t m_headerFields = 0;
    SheetRow m_row;
    bool m_filled = false;
    long long m_dataRows = 0;
    std::uint64_t m_textBytes = 0;
    std::vector<SheetRow> m_rows;
    std::string m_refusal;
};

} // namespace Zentra::Exchange
