// SPDX-License-Identifier: Apache-2.0
// The two replies the client reads on its own terms: the account of a
// verification and the position of a locate. The first byte picks which.
#include "service/Company.h"
#include "service/VehicleRequests.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        Halvek::TCompany company;
        Halvek::ReadVerifyReply(body, "demo", "demo123", company);
    } else {
        Halvek::ReadLocateReply(body);
    }
    return 0;
}
