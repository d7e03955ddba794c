// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "exchange/Sheet.h"

// The .xlsx half of Sheet.h: libxlsxwriter writes, libzip and expat read.
namespace Zentra::Exchange {

std::unique_ptr<SheetWriter> OpenXlsxWriter(const std::string& path, std::string& error);
std::optional<std::vector<SheetRow>> ReadXlsx(const std::string& path, std::span<const std::string_view> columns,
                                              std::string& error, const SheetLimits& limits);

} // namespace Zentra::Exchange
