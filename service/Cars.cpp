#include "service/Cars.h"

#include "service/CarListReader.h"
#include "service/Company.h"
#include "service/Prefetch.h"
#include "service/StateOwner.h"
#include "service/Transport.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

namespace Halvek {
namespace {

std::atomic<std::uint64_t> g_fleetVersion{0};

std::unique_ptr<TCars>& currentCarsSlot() {
    CheckStateOwner();
    static std::unique_ptr<TCars> cars;
    return cars;
}

// The search text is looked for in every vehicle: preparing its skip table
// once lets each look jump ahead instead of stopping at every byte that
// starts a Chinese character, as most of them share the first byte.
class TextSearch {
public:
    explicit TextSearch(std::string_view needle) : m_searcher(needle.begin(), needle.end()) {}
    bool in(const std::string& haystack) const {
        return std::search(haystack.begin(), haystack.end(), m_searcher) != haystack.end();
    }

private:
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_searcher;
};

using Searched = Zentra::CarText;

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

long long PagesToLoad(long long total) {
    return std::min(PageCount(total), PageCount(kMaxFleet));
}

namespace {

ParamList listItems(const std::string& register_contact_number, long long page_no) {
    return {TokenItem(), "register_contact_number=" + register_contact_number, "page_no=" + std::to_string(page_no),
            "page_size=99"};
}

// One page from its reply body (nullopt: the exchange failed).
std::unique_ptr<TCars> readPage(const std::optional<std::string>& body, long long page_no, THalvekResult& result) {
    auto page = std::make_unique<TCars>();
    result = NetworkFailure();
    try {
        if (body) {
            ReadCarListPage(*body, static_cast<int>(page_no), *page, result);
        }
    } catch (const std::exception&) {
        page = std::make_unique<TCars>(); // out of memory half-way: nothing of this page
        result = NetworkFailure();
    }
    return page;
}

} // namespace

std::unique_ptr<TCars> ListCarsPage(const std::string& register_contact_number, int page_no, THalvekResult* outcome) {
    std::unique_ptr<TCars> page;
    THalvekResult result = WithSession([&] {
        std::optional<std::string> body;
        try {
            body = ApiGet("/car/list", listItems(register_contact_number, page_no));
        } catch (const std::exception&) {
        }
        THalvekResult pageResult;
        page = readPage(body, page_no, pageResult);
        return pageResult;
    });
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return page;
}

namespace {

// The first page and a verification of the logged-in user, side by side.
std::unique_ptr<TCars> firstPageWithBalance(const std::string& register_contact_number, THalvekResult& result,
                                            THalvekResult& balance) {
    const TCompany* company = CurrentCompany();
    if (company == nullptr || company->login_name.empty()) {
        balance = NetworkFailure(); // nobody to verify: an access token only
        return ListCarsPage(register_contact_number, 1, &result);
    }
    const std::string login_name = company->login_name;
    const std::string password = company->password;
    std::optional<std::string> pageBody;
    std::optional<std::string> verifyBody;
    try {
        const std::string pageUrl = BuildApiUrl("/car/list", listItems(register_contact_number, 1));
        const std::string verifyUrl = BuildApiUrl("/user/verify", VerifyItems(kVerifyUser, login_name, password));
        HttpClient::instance().perform(
            2, 2, 2,
            [&](std::size_t index) {
                return Exchange{index == 0 ? pageUrl : verifyUrl, std::nullopt};
            },
            [&](std::size_t index, std::optional<std::string> body) {
                (index == 0 ? pageBody : verifyBody) = std::move(body);
                return true;
            });
    } catch (const std::exception&) {
    }
    balance = ReadVerifyReply(verifyBody, login_name, password);
    std::unique_ptr<TCars> page = readPage(pageBody, 1, result);
    if (result.code == kNotLoggedInCode) {
        // The token had expired; the verification beside the page may have
        // logged in afresh already (else the page's own request does).
        return ListCarsPage(register_contact_number, 1, &result);
    }
    return page;
}

} // namespace

TCars& ListCars(const std::string& register_contact_number, THalvekResult* outcome, const ListProgress& progress,
                THalvekResult* balance) {
    THalvekResult result;
    // Loaded aside: the fleet the user has is only replaced by a complete
    // one, never emptied by a refresh that fails or is cancelled.
    std::unique_ptr<TCars> loading = balance != nullptr
                                         ? firstPageWithBalance(register_contact_number, result, *balance)
                                         : ListCarsPage(register_contact_number, 1, &result);
    TCars& current = *loading;
    const long long pages = PagesToLoad(current.total_results);
    auto report = [&] {
        if (progress) {
            progress(current.cars ? static_cast<long long>(current.cars->size()) : 0, current.total_results);
        }
    };
    report();
    if (current.cars && result.success && pages > 1) {
        // Pages arrive in any order; they join the fleet strictly in page
        // order, and the first one that fails or brings no vehicle ends the
        // list there.
        std::map<long long, std::pair<std::unique_ptr<TCars>, THalvekResult>> arrived;
        long long wanted = 2;
        try {
            HttpClient::instance().perform(
                static_cast<std::size_t>(pages - 1), kParallelPages, 2 * kParallelPages,
                [&](std::size_t index) {
                    const long long page_no = static_cast<long long>(index) + 2;
                    return Exchange{BuildApiUrl("/car/list", listItems(register_contact_number, page_no)),
                                    std::nullopt};
                },
                [&](std::size_t index, std::optional<std::string> body) {
                    const long long page_no = static_cast<long long>(index) + 2;
                    THalvekResult pageResult;
                    auto page = readPage(body, page_no, pageResult);
                    arrived.emplace(page_no, std::make_pair(std::move(page), std::move(pageResult)));
                    for (auto it = arrived.find(wanted); it != arrived.end(); it = arrived.find(wanted)) {
                        auto [next, nextResult] = std::move(it->second);
                        arrived.erase(it);
                        if (!next->cars || next->cars->empty()) {
                            // A failed page is reported; an empty one means
                            // the fleet shrank on the service meanwhile.
                            if (!nextResult.success) {
                                result = std::move(nextResult);
                            }
                            return false;
                        }
                        for (auto& car : *next->cars) {
                            current.cars->push_back(std::move(car));
                        }
                        ++wanted;
                        report();
                    }
                    return true;
                });
        } catch (const std::exception&) {
            result = NetworkFailure();
        }
    }
    std::unique_ptr<TCars>& held = currentCarsSlot();
    if (result.success) {
        held = std::move(loading);
        NoteFleetChanged();
    } else if (!held || held->partial) {
        // No complete fleet yet (the first load after a login): what arrived
        // is better than nothing, marked as such.
        current.partial = true;
        held = std::move(loading);
        NoteFleetChanged();
    }
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return *held;
}

TCars* CurrentCars() {
    return currentCarsSlot().get();
}

void ResetCurrentCars() {
    currentCarsSlot().reset();
    NoteFleetChanged();
}

std::uint64_t FleetVersion() {
    return g_fleetVersion.load();
}

void NoteFleetChanged() {
    ++g_fleetVersion;
}

TCarsView FilterCars(std::string_view text, std::optional<Zentra::CarField> field) {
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
    const std::vector<Searched> fields = Zentra::SearchedTexts(field);
    if (fields.empty()) {
        return result;
    }
    result.cars.reserve(list->size()); // a short text often matches most of the fleet
    const TextSearch search(text);
    const std::size_t count = list->size();
    for (std::size_t i = 0; i < count; ++i) {
        // Every vehicle is a heap object of its own, and a longer text
        // another: asking for the vehicle far ahead, and for its texts once
        // the vehicle itself has arrived, hides most of the wait for memory
        // on a large fleet.
        constexpr std::size_t kAhead = 32;
        if (i + kAhead < count) {
            Prefetch((*list)[i + kAhead].get());
        }
        if (i + kAhead / 2 < count) {
            const TCar& ahead = *(*list)[i + kAhead / 2];
            for (const Searched searched : fields) {
                Prefetch((ahead.*searched).data());
            }
        }
        const TCar& car = *(*list)[i];
        for (const Searched searched : fields) {
            if (search.in(car.*searched)) {
                result.cars.push_back((*list)[i].get());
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
    NoteFleetChanged();
    return true;
}

TCar* ReplaceCar(std::string_view plate, std::unique_ptr<TCar> car) {
    if (car == nullptr) {
        return nullptr;
    }
    PrepareListedVehicle(*car);
    if (auto* list = currentList(); list != nullptr) {
        if (const auto it = findIn(*list, plate); it != list->end()) {
            // The record keeps its address: a view that holds vehicles by
            // address (the grid) must never meet a new vehicle at the address
            // a replaced one had, when several changes come at once.
            **it = std::move(*car);
            NoteFleetChanged();
            return it->get();
        }
    }
    return InsertCar(std::move(car));
}

TCar* InsertCar(std::unique_ptr<TCar> car) {
    if (car == nullptr) {
        return nullptr;
    }
    PrepareListedVehicle(*car);
    auto& current = currentCarsSlot();
    if (!current) {
        current = std::make_unique<TCars>();
    }
    if (!current->cars) {
        current->cars.emplace();
    }
    TCar* held = current->cars->insert(current->cars->begin(), std::move(car))->get();
    NoteFleetChanged();
    return held;
}

bool HasDuplicate(int kind, std::string_view except_plate, std::string_view value) {
    const auto* list = currentList();
    if (list == nullptr) {
        return false;
    }
    for (const auto& car : *list) {
        switch (kind) {
        case kDuplicatePlate:
            if (car->plate_number == value && car->plate_number != except_plate) {
                return true;
            }
            break;
        case kDuplicateOtherMobile:
            if (car->locate_number == value && car->plate_number != except_plate) {
                return true;
            }
            break;
        case kDuplicateAnyMobile:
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
