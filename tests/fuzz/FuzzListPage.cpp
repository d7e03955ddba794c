// SPDX-License-Identifier: Apache-2.0
// A page of the fleet list, read straight into vehicles by our own JSON
// event reader. The first byte picks the page number, so pages beyond the
// total are reached too.
#include "service/CarListReader.h"
#include "service/Cars.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int page_no = 1 + data[0] % 4;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    Halvek::TCars page;
    Halvek::THalvekResult outcome;
    Halvek::ReadCarListPage(body, page_no, page, outcome);
    if (page.cars) {
        for (const auto& car : *page.cars) {
            if (car == nullptr) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
