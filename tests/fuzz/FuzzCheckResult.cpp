// SPDX-License-Identifier: Apache-2.0
// Every body the service sends through the common envelope reader, which
// form-URL-decodes it first.
#include "protocol/Result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Halvek::THalvekResult result = Halvek::CheckResult(body);
    // The error box's text is built from whatever the reply held.
    (void)Halvek::ErrorText(result, true);
    return 0;
}
