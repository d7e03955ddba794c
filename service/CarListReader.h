// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "service/Cars.h"

#include <string_view>

namespace Halvek {

// Reads one "/car/list" reply straight into vehicles, without building a
// JSON document first: a fleet of 100,000 vehicles is a thousand of these
// replies, and the document was most of the cost of loading it.
//
// Fills `page` the way a page is read: total_results as read; the list only
// when (page_no - 1) * 99 < total_results and every vehicle reads whole
// (each of its keys a string or a number). `outcome` gets success, the
// service's refusal, or NetworkFailure for anything unreadable.
void ReadCarListPage(std::string_view body, int page_no, TCars& page, THalvekResult& outcome);

} // namespace Halvek
