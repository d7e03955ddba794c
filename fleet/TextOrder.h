// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string_view>
#include <vector>

class QCollator;

// The grid's one collator: Chinese rules whatever the system's language, so
// Chinese sorts in pinyin order on any desktop; case is ignored and digits
// compare as text ("10" before "9").
const QCollator& GridCollator();

// The order of a column's texts as the grid collates them, equal texts
// keeping their given order.
struct TTextOrder {
    std::vector<int> ascending; // text indexes, by (collation, index)
    std::vector<int> group;     // per text index: its place (0, 1, ...) in the order, equal texts sharing one
};

// Orders UTF-8 texts as GridCollator does: OrderTextsAsBytes where it
// answers, else OrderTextsByCollator.
TTextOrder OrderTexts(const std::vector<std::string_view>& texts);
// The order of texts the collator orders as their bytes (plates, mobiles,
// times, codes: see TextOrder.cpp), made without it; nothing for any other
// column.
std::optional<TTextOrder> OrderTextsAsBytes(const std::vector<std::string_view>& texts);
// The order through one collation key per distinct text.
TTextOrder OrderTextsByCollator(const std::vector<std::string_view>& texts);
