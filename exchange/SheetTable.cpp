// SPDX-License-Identifier: Apache-2.0
#include "exchange/SheetTable.h"

#include "vehicle/Text.h"

#include <algorithm>

namespace Zentra::Exchange {

std::string LimitRefusal(std::string_view what) {
    return "文件太大, 无法导入: " + std::string(what);
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

std::string TextLimitRefusal(std::uint64_t bytes) {
    return LimitRefusal("单元格中的文字共超过 " + Megabytes(bytes));
}

SheetTable::SheetTable(std::span<const std::string_view> columns, const SheetLimits& limits)
    : m_columns(columns), m_limits(limits) {}

// Before the header is found a row starts with no cells, since endRow fills the header row from
// m_kept; after it, each row gets one empty slot per kept column, so a column missing from a row
// stays an empty text.
void SheetTable::beginRow(long long number) {
    m_row.number = number;
    m_row.cells.assign(m_haveHeader ? m_kept.size() : 0, std::string());
    m_row.extraFields = false;
    m_filled = false;
}

// A linear search, so the slot follows the order of m_kept: the file's order of the kept columns
// once the header is sorted.
std::optional<std::size_t> SheetTable::slotOf(std::size_t column) const {
    for (std::size_t slot = 0; slot < m_kept.size(); ++slot) {
        if (m_kept[slot].first == column) {
            return slot;
        }
    }
    return std::nullopt;
}

bool SheetTable::wants(std::size_t column) const {
    // Before the header every cell is wanted, because any of them may name a column.
    return !m_haveHeader || slotOf(column).has_value();
}

bool SheetTable::refuse(std::string why) {
    m_refusal = std::move(why);
    return false;
}

bool SheetTable::cell(std::size_t column, std::string text) {
    if (!IsBlank(text)) {
        m_filled = true;
    }
    // Every wanted cell counts towards the limit, the header's cells and cells of blank rows
    // included.
    m_textBytes += text.size();
    if (m_textBytes > m_limits.textBytes) {
        return refuse(TextLimitRefusal(m_limits.textBytes));
    }
    if (!m_haveHeader) {
        const std::string_view name = Trimmed(text);
        const bool known = std::find(m_columns.begin(), m_columns.end(), name) != m_columns.end();
        // Only the first of two equal (trimmed) headers is kept, and a second cell for the same
        // column is ignored.
        const bool taken =
            std::any_of(m_kept.begin(), m_kept.end(), [&](const auto& kept) { return Trimmed(kept.second) == name; });
        if (known && !taken && !slotOf(column)) {
            m_kept.emplace_back(column, std::move(text));
        }
        return true;
    }
    if (const std::optional<std::size_t> slot = slotOf(column)) {
        m_row.cells[*slot] = std::move(text);
    }
    return true;
}

bool SheetTable::endRow(std::size_t fields) {
    if (!m_filled) {
        if (!m_haveHeader) {
            m_kept.clear(); // a blank row before the header
        }
        return true;
    }
    if (!m_haveHeader) {
        // A workbook may list a row's cells in any order.
        std::sort(m_kept.begin(), m_kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        m_haveHeader = true;
        // Workbooks pass 0 for `fields`, so a workbook row never has extraFields set; a CSV header
        // of 3 fields makes a record of 4 fields extraFields.
        m_headerFields = fields;
        for (auto& [column, name] : m_kept) {
            m_row.cells.push_back(std::move(name));
            name.clear();
        }
        m_rows.push_back(std::move(m_row));
        return true;
    }
    // Only data rows that are not blank count: with rows = 100,000, the 100,001st is refused.
    if (++m_dataRows > m_limits.rows) {
        return refuse(LimitRefusal("车辆超过 " + std::to_string(m_limits.rows) + " 行, 请分成几个文件导入"));
    }
    m_row.extraFields = fields > m_headerFields;
    m_rows.push_back(std::move(m_row));
    return true;
}

} // namespace Zentra::Exchange
