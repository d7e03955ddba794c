#include "Cars.h"

#include "Company.h"
#include "Reply.h"
#include "Transport.h"

#include <array>
#include <cstdio>

namespace Halvek {
namespace {

std::unique_ptr<TCars>& currentCarsSlot() {
    static std::unique_ptr<TCars> cars;
    return cars;
}

// The 19 keys of a listed vehicle and the fields they fill.
struct KeyField {
    const char* key;
    std::string TCar::*field;
};
constexpr std::array<KeyField, 19> kListedKeys{{
    {"locate_number", &TCar::locate_number},
    {"plate_number", &TCar::plate_number},
    {"driver_name", &TCar::driver_name},
    {"expected_flow", &TCar::expected_flow},
    {"driver_gender", &TCar::driver_gender},
    {"driver_id_number", &TCar::driver_id_number},
    {"model_1", &TCar::model_1},
    {"model_2", &TCar::model_2},
    {"model_3", &TCar::model_3},
    {"model_4", &TCar::model_4},
    {"length", &TCar::length},
    {"tonnage", &TCar::tonnage},
    {"volume", &TCar::volume},
    {"width", &TCar::width},
    {"height", &TCar::height},
    {"description", &TCar::description},
    {"location", &TCar::location},
    {"located_time", &TCar::located_time},
    {"locate_status", &TCar::locate_status},
}};

// A listed value is a string or a number; a number reads in general format
// with up to 15 significant digits. Anything else spoils the page.
std::string listedValue(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        throw ReplyError(std::string("vehicle without ") + key);
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    if (it->is_number()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", it->get<double>());
        return buffer;
    }
    throw ReplyError(std::string("vehicle value of wrong type: ") + key);
}

std::unique_ptr<TCar> readListedCar(const Json& object) {
    if (!object.is_object()) {
        throw ReplyError("vehicle is not an object");
    }
    auto car = std::make_unique<TCar>();
    for (const auto& [key, field] : kListedKeys) {
        (*car).*field = listedValue(object, key);
    }
    return car;
}

bool contains(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

using Searched = std::string TCar::*;

// The texts each search field looks in; "全部" looks in all six.
std::vector<Searched> searchedFields(std::string_view field) {
    if (field == "全部") {
        return {&TCar::plate_number, &TCar::driver_name, &TCar::locate_number,
                &TCar::location,     &TCar::vehicle_info, &TCar::expected_flow};
    }
    if (field == "车牌号码") {
        return {&TCar::plate_number};
    }
    if (field == "司机信息") {
        return {&TCar::driver_name};
    }
    if (field == "随车手机") {
        return {&TCar::locate_number};
    }
    if (field == "当前位置") {
        return {&TCar::location};
    }
    if (field == "车辆信息") {
        return {&TCar::vehicle_info};
    }
    if (field == "期望流向") {
        return {&TCar::expected_flow};
    }
    return {};
}

std::vector<std::unique_ptr<TCar>>* currentList() {
    TCars* cars = CurrentCars();
    return cars != nullptr && cars->cars ? &*cars->cars : nullptr;
}

std::vector<std::unique_ptr<TCar>>::iterator findIn(std::vector<std::unique_ptr<TCar>>& list, std::string_view plate) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->plate_number == plate) {
            return it;
        }
    }
    return list.end();
}

} // namespace

long long PageCount(long long total) {
    return total <= 0 ? 0 : (total + kPageSize - 1) / kPageSize;
}

std::unique_ptr<TCars> ListCarsPage(const std::string& register_contact_number, int page_no,
                                    THalvekResult* outcome) {
    auto page = std::make_unique<TCars>();
    THalvekResult result = NetworkFailure();
    try {
        const auto body = ApiGet("/car/list", {TokenItem(), "register_contact_number=" + register_contact_number,
                                               "page_no=" + std::to_string(page_no), "page_size=99"});
        if (body) {
            if (const auto envelope = ParseEnvelope(*body)) {
                if (ReadBool(*envelope, "success")) {
                    const Json& reply = ReadObject(*envelope, "result");
                    const double total = ReadNumber(reply, "total_results");
                    page->total_results = total > 1e15 ? 1000000000000000LL : static_cast<long long>(total);
                    if (static_cast<long long>(page_no - 1) * kPageSize < page->total_results) {
                        const auto list = reply.find("car_lists");
                        if (list == reply.end() || !list->is_array()) {
                            throw ReplyError("car_lists missing");
                        }
                        std::vector<std::unique_ptr<TCar>> cars;
                        cars.reserve(list->size());
                        for (const Json& element : *list) {
                            cars.push_back(readListedCar(element));
                        }
                        page->cars = std::move(cars);
                    }
                    result = THalvekResult{true, {}, {}, {}};
                } else {
                    // The page stays empty. The refusal is still told to the
                    // caller so that a failed load is not taken for a whole one.
                    const auto error = envelope->find("error");
                    result = THalvekResult{false, {}, {}, {}};
                    if (error != envelope->end() && error->is_object()) {
                        result.code = ReadText(*error, "code");
                        result.message = ReadText(*error, "message");
                    } else {
                        result = NetworkFailure();
                    }
                }
            }
        }
    } catch (const std::exception&) {
        result = NetworkFailure(); // the page keeps its total and no list
    }
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return page;
}

TCars& ListCars(const std::string& register_contact_number, THalvekResult* outcome) {
    THalvekResult result;
    currentCarsSlot() = ListCarsPage(register_contact_number, 1, &result);
    TCars& current = *currentCarsSlot();
    const long long pages = PageCount(current.total_results);
    for (long long page_no = 2; page_no <= pages && current.cars && result.success; ++page_no) {
        auto page = ListCarsPage(register_contact_number, static_cast<int>(page_no), &result);
        if (!page->cars) {
            break; // a failed page, or the fleet shrank on the service meanwhile
        }
        for (auto& car : *page->cars) {
            current.cars->push_back(std::move(car));
        }
    }
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return current;
}

TCars* CurrentCars() {
    return currentCarsSlot().get();
}

void ResetCurrentCars() {
    currentCarsSlot().reset();
}

TCarsView FilterCars(std::string_view text, std::string_view field) {
    TCarsView result;
    const auto* list = currentList();
    if (list == nullptr) {
        return result;
    }
    if (text.empty()) {
        result.cars.reserve(list->size());
        for (const auto& car : *list) {
            result.cars.push_back(car.get());
        }
        return result;
    }
    const std::vector<Searched> fields = searchedFields(field);
    for (const auto& car : *list) {
        for (const Searched searched : fields) {
            if (contains((*car).*searched, text)) {
                result.cars.push_back(car.get());
                break;
            }
        }
    }
    return result;
}

int LocatableCount() {
    const auto* list = currentList();
    if (list == nullptr) {
        return 0;
    }
    int count = 0;
    for (const auto& car : *list) {
        count += car->locate_status == "1" ? 1 : 0;
    }
    return count;
}

TCar* FindCar(std::string_view plate) {
    auto* list = currentList();
    if (list == nullptr) {
        return nullptr;
    }
    const auto it = findIn(*list, plate);
    return it != list->end() ? it->get() : nullptr;
}

bool RemoveCar(std::string_view plate) {
    auto* list = currentList();
    if (list == nullptr) {
        return false;
    }
    const auto it = findIn(*list, plate);
    if (it == list->end()) {
        return false;
    }
    list->erase(it);
    return true;
}

void ReplaceCar(std::string_view plate, std::unique_ptr<TCar> car) {
    auto* list = currentList();
    if (list == nullptr || car == nullptr) {
        return;
    }
    const auto it = findIn(*list, plate);
    if (it != list->end()) {
        *it = std::move(car);
    }
}

void InsertCar(std::unique_ptr<TCar> car) {
    if (car == nullptr) {
        return;
    }
    auto& current = currentCarsSlot();
    if (!current) {
        current = std::make_unique<TCars>();
    }
    if (!current->cars) {
        current->cars.emplace();
    }
    current->cars->insert(current->cars->begin(), std::move(car));
}

bool HasDuplicate(int kind, std::string_view except_plate, std::string_view value) {
    const auto* list = currentList();
    if (list == nullptr) {
        return false;
    }
    for (const auto& car : *list) {
        switch (kind) {
        case 1:
            if (car->plate_number == value && car->plate_number != except_plate) {
                return true;
            }
            break;
        case 2:
            if (car->locate_number == value && car->plate_number != except_plate) {
                return true;
            }
            break;
        case 3:
            if (car->locate_number == value) {
                return true;
            }
            break;
        default:
            return false;
        }
    }
    return false;
}

} // namespace Halvek
