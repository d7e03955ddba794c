// SPDX-License-Identifier: Apache-2.0
#include "service/Cars.h"

#include "protocol/Wire.h"
#include "service/CarListReader.h"
#include "service/Session.h"
#include "service/Transport.h"

#include <algorithm>
#include <functional>
#include <map>

namespace Halvek {

// Rounds up: a total of 99 is 1 page, 100 is 2 pages (199 / 99), and 0 or a negative total is 0
// pages.
long long PageCount(long long total) {
    return total <= 0 ? 0 : (total + kPageSize - 1) / kPageSize;
}

// The cap is PageCount(2,000,000), which is 20,203 pages, whatever total the service claims.
long long PagesToLoad(long long total) {
    return std::min(PageCount(total), PageCount(kMaxFleet));
}

namespace {

ParamList listItems(const TSession& session, long long page_no) {
    using namespace Wire;
    // The token, the contact number, the page number and the fixed page size of 99 make up each
    // list request.
    return {session.tokenItem(), std::string(kContactNumber) + "=" + session.contactNumber(),
            std::string(kPageNo) + "=" + std::to_string(page_no),
            std::string(Wire::kPageSize) + "=" + std::to_string(Halvek::kPageSize)};
}

// One page from its reply body (nullopt: the exchange failed).
std::unique_ptr<TCars> readPage(const std::optional<std::string>& body, long long page_no, THalvekResult& result) {
    auto page = std::make_unique<TCars>();
    // The result starts as a failure, so a missing body (a failed exchange) reports as one without
    // a read.
    result = NetworkFailure();
    try {
        if (body) {
            ReadCarListPage(*body, static_cast<int>(page_no), *page, result);
        }
    } catch (const std::exception&) {
        // Replaced with an empty page, so no half-read vehicles leak into the fleet.
        page = std::make_unique<TCars>(); // out of memory half-way: nothing of this page
        result = NetworkFailure();
    }
    return page;
}

} // namespace

std::unique_ptr<TCars> ListCarsPage(TSession& session, int page_no, THalvekResult* outcome) {
    std::unique_ptr<TCars> page;
    THalvekResult result = session.withRenewal([&] {
        std::optional<std::string> body;
        try {
            // An exception here leaves body empty, and readPage then reports a network failure.
            body = ApiGet(Wire::kListPath, listItems(session, page_no));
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

std::unique_ptr<TCars> LoadFleet(TSession& session, THalvekResult& outcome, const ListProgress& progress) {
    THalvekResult result;
    // The first page is fetched on its own because its total decides how many more pages to ask
    // for.
    std::unique_ptr<TCars> loading = ListCarsPage(session, 1, &result);
    TCars& current = *loading;
    const long long pages = PagesToLoad(current.total_results);
    auto report = [&] {
        if (progress) {
            progress(current.cars ? static_cast<long long>(current.cars->size()) : 0, current.total_results);
        }
    };
    report();
    // More pages are asked for only when page 1 gave a list, succeeded, and the total needs a
    // second page.
    if (current.cars && result.success && pages > 1) {
        // Pages arrive in any order; they join the fleet strictly in page
        // order, and the first one that fails or brings no vehicle ends the
        // list there.
        std::map<long long, std::pair<std::unique_ptr<TCars>, THalvekResult>> arrived;
        // The next page number allowed to join; anything later waits in `arrived`.
        long long wanted = 2;
        try {
            HttpClient::instance().perform(
                static_cast<std::size_t>(pages - 1), kParallelPages, 2 * kParallelPages,
                [&](std::size_t index) {
                    // Index 0 is page 2, since page 1 is already loaded.
                    const long long page_no = static_cast<long long>(index) + 2;
                    return Exchange{BuildApiUrl(Wire::kListPath, listItems(session, page_no)), std::nullopt};
                },
                [&](std::size_t index, std::optional<std::string> body) {
                    const long long page_no = static_cast<long long>(index) + 2;
                    THalvekResult pageResult;
                    auto page = readPage(body, page_no, pageResult);
                    arrived.emplace(page_no, std::make_pair(std::move(page), std::move(pageResult)));
                    // Drains every page that is now in order. For example, if page 4 arrives
                    // before page 3, it waits; when page 3 lands, both join, and wanted becomes 5.
                    for (auto it = arrived.find(wanted); it != arrived.end(); it = arrived.find(wanted)) {
                        auto [next, nextResult] = std::move(it->second);
                        arrived.erase(it);
                        if (!next->cars || next->cars->empty()) {
                            // A failed page is reported; an empty one means
                            // the fleet shrank on the service meanwhile.
                            if (!nextResult.success) {
                                result = std::move(nextResult);
                            }
                            // Returning false ends the run, so no page past the gap joins.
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
            // Pages that joined before the failure stay in `current`.
            result = NetworkFailure();
        }
    }
    outcome = std::move(result);
    // The pages that arrived are returned even on failure; `outcome` tells the caller whether the
    // list is whole.
    return loading;
}

} // namespace Halvek
