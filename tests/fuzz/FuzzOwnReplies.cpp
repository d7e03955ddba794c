// The two replies the client reads on its own terms: the account of a
// verification and the position of a locate. The first byte picks which.
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        Halvek::ReadVerifyReply(body, "demo", "demo123");
        Halvek::ResetSession();
    } else {
        // A listed vehicle, so a located position has somewhere to go.
        if (Halvek::FindCar("京A12345") == nullptr) {
            auto car = std::make_unique<Halvek::TCar>();
            car->plate_number = "京A12345";
            Halvek::InsertCar(std::move(car));
        }
        Halvek::ReadLocateReply(body, "京A12345");
    }
    return 0;
}
