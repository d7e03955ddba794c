// How halvek-server reads a request before anything else: key, parameters
// and sign out of a query or form body, the envelope opened, and the items
// of every path split out, with "&" and "=" allowed inside values.
#include "server/Envelope.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 3> kVerify{"verify_for", "login_name", "password"};
constexpr std::array<std::string_view, 6> kRegister{"token",   "username",       "password",
                                                    "company", "contact_number", "captcha"};
constexpr std::array<std::string_view, 18> kSave{"token",         "register_contact_number",
                                                 "plate_number",  "model_1",
                                                 "model_2",       "length",
                                                 "tonnage",       "driver_name",
                                                 "locate_number", "expected_flow",
                                                 "driver_gender", "driver_id_number",
                                                 "model_3",       "model_4",
                                                 "volume",        "width",
                                                 "height",        "description"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Halvek::Server;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    try {
        const SignedParts parts = readSignedParts(raw);
        (void)openEnvelope(parts, 1765500000);
    } catch (const Refusal&) {
    }
    // The items as they stand after a valid envelope.
    for (auto names : {std::span<const std::string_view>(kVerify), std::span<const std::string_view>(kRegister),
                       std::span<const std::string_view>(kSave)}) {
        try {
            (void)readItems(raw, names, 1);
        } catch (const Refusal&) {
        }
    }
    return 0;
}
