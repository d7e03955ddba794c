// SPDX-License-Identifier: Apache-2.0
// How halvek-server reads a request before anything else: key, parameters
// and sign out of a query or form body, the envelope opened, and the items
// of every path split out, with "&" and "=" allowed inside values.
#include "server/Api.h"
#include "server/Envelope.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Halvek::Server;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    try {
        const SignedParts parts = ReadSignedParts(raw);
        (void)OpenEnvelope(parts, 1765500000);
    } catch (const Refusal&) {
    }
    // The items as they stand after a valid envelope.
    for (auto names :
         {std::span<const std::string_view>(kVerifyItems), std::span<const std::string_view>(kRegisterItems),
          std::span<const std::string_view>(kSaveItems)}) {
        try {
            (void)ReadItems(raw, names, 1);
        } catch (const Refusal&) {
        }
    }
    return 0;
}
