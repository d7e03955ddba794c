// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// A strict JSON reader (RFC 8259, UTF-8 checked) that reports what it reads
// to a SAX handler, the way nlohmann's sax_parse does: the same events for
// the same text, and the same texts refused. It exists for the fleet list,
// where the library's character-by-character lexer cost more than the
// exchange itself; a run of plain characters is copied here in one piece.
namespace Halvek {

// False when `text` is not one JSON value (surrounding blanks allowed, a
// leading byte-order mark skipped), when arrays and objects nest deeper than
// `maxDepth`, or when the handler returns false. Nothing past the point of
// failure is reported.
bool ReadJsonEvents(std::string_view text, nlohmann::json_sax<nlohmann::ordered_json>& handler, int maxDepth);

} // namespace Halvek
