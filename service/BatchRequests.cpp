// SPDX-License-Identifier: Apache-2.0
#include "service/BatchRequests.h"

#include "protocol/Wire.h"
#include "service/Cars.h"
#include "service/Session.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace Halvek {
namespace {

std::string_view pathOf(BatchAction action) {
    switch (action) {
    case BatchAction::locate:
        return Wire::kLocatePath;
    case BatchAction::authorise:
        return Wire::kOpenLocatePath;
    case BatchAction::remove:
        return Wire::kDeletePath;
    }
    return {};
}

// The single request's reading of its reply.
THalvekResult readReply(BatchAction action, const std::optional<std::string>& body) {
    if (action == BatchAction::locate) {
        return ReadLocateReply(body);
    }
    return body ? CheckResult(*body) : NetworkFailure();
}

THalvekResult stoppedResult() {
    THalvekResult result = NetworkFailure();
    result.cancelled = true;
    return result;
}

} // namespace

namespace {

TBatchResult runOnce(BatchAction action, const TSession& session, const std::vector<std::string>& plates,
                     const BatchProgress& progress, const BatchStop& stop) {
    TBatchResult batch;
    batch.vehicles.reserve(plates.size());
    // Each distinct plate is one request; `firstOf` maps a vehicle to the
    // request that answers it.
    std::vector<std::size_t> requests;
    std::vector<std::size_t> firstOf(plates.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < plates.size(); ++i) {
        batch.vehicles.push_back(TBatchOutcome{plates[i], {}, false});
        const auto [it, added] = seen.emplace(plates[i], i);
        firstOf[i] = it->second;
        if (added) {
            requests.push_back(i);
        }
    }
    std::vector<bool> answered(plates.size(), false);
    long long done = 0;
    const long long total = static_cast<long long>(plates.size());
    if (progress) {
        progress(0, total);
    }
    HttpClient& client = HttpClient::instance();
    const std::string_view path = pathOf(action);
    bool stopped = false;
    bool outOfBalance = false;
    try {
        client.perform(
            requests.size(), kParallelPages, requests.size(),
            [&](std::size_t index) {
                TBatchOutcome& outcome = batch.vehicles[requests[index]];
                outcome.sent = true;
                return Exchange{BuildApiUrl(path, VehicleItems(session, outcome.plate)), std::nullopt};
            },
            [&](std::size_t index, std::optional<std::string> body) {
                const std::size_t vehicle = requests[index];
                THalvekResult result = readReply(action, body);
                if (result.code == kNetworkFailureCode && client.cancelled()) {
                    // Abandoned by the cancel, which changed nothing: this
                    // one and the rest are told below.
                    stopped = true;
                    return false;
                }
                // The account cannot pay for more: the locates under way get
                // their answers, and no more go out to be refused.
                outOfBalance = outOfBalance || result.code == kNoBalanceCode;
                batch.vehicles[vehicle].result = std::move(result);
                answered[vehicle] = true;
                ++done;
                if (progress) {
                    progress(done, total);
                }
                stopped = stop && stop();
                return !stopped;
            },
            [&] { return !outOfBalance; });
    } catch (const std::exception&) {
        // Out of memory half-way: what has no answer is told as a failed
        // exchange below, and changed nothing.
    }
    for (std::size_t i = 0; i < plates.size(); ++i) {
        TBatchOutcome& outcome = batch.vehicles[i];
        if (firstOf[i] != i) {
            const TBatchOutcome& first = batch.vehicles[firstOf[i]];
            outcome.result = first.result;
            outcome.sent = first.sent;
            answered[i] = answered[firstOf[i]];
            continue;
        }
        if (!answered[i]) {
            // Never sent because the user stopped the sending or the money
            // ran out: cancelled, and said why.
            const bool held = stopped || client.sendingStopped() || outOfBalance;
            outcome.result = held ? stoppedResult() : NetworkFailure();
            outcome.heldBack = outOfBalance && !outcome.sent;
        }
    }
    batch.cancelled = stopped || client.sendingStopped();
    batch.outOfBalance = outOfBalance;
    if (progress && done < total) {
        progress(done, total);
    }
    return batch;
}

} // namespace

TBatchResult RunBatch(TSession& session, BatchAction action, const std::vector<std::string>& plates,
                      const BatchProgress& progress, const BatchStop& stop) {
    TBatchResult batch = runOnce(action, session, plates, progress, stop);
    // A token that expired while the program stayed open: the vehicles
    // refused as not logged in were not acted on (nor charged), so after one
    // new login they are asked again; a failed login is their answer.
    std::vector<std::string> again;
    for (const TBatchOutcome& outcome : batch.vehicles) {
        if (outcome.result.code == kNotLoggedInCode) {
            again.push_back(outcome.plate);
        }
    }
    if (again.empty() || batch.cancelled || batch.outOfBalance) {
        return batch;
    }
    const THalvekResult login = session.renew();
    TBatchResult repeat;
    if (login.success) {
        const auto total = static_cast<long long>(plates.size());
        const auto before = total - static_cast<long long>(again.size());
        repeat = runOnce(
            action, session, again,
            [&](long long done, long long) {
                if (progress) {
                    progress(before + done, total);
                }
            },
            stop);
        batch.cancelled = repeat.cancelled;
    }
    std::size_t next = 0;
    for (TBatchOutcome& outcome : batch.vehicles) {
        if (outcome.result.code == kNotLoggedInCode) {
            outcome.result = login.success ? repeat.vehicles[next].result : login;
            outcome.sent = outcome.sent || (login.success && repeat.vehicles[next].sent);
            ++next;
        }
    }
    return batch;
}

std::string DeleteQuestion(const std::vector<std::string>& plates) {
    if (plates.size() == 1) {
        return "是否删除 [" + plates.front() + "] 的车辆数据?";
    }
    constexpr std::size_t kNamed = 3;
    std::string named;
    for (std::size_t i = 0; i < plates.size() && i < kNamed; ++i) {
        named += (i == 0 ? "" : ", ") + plates[i];
    }
    return "是否删除所选的 " + std::to_string(plates.size()) + " 辆车 [" + named +
           (plates.size() > kNamed ? " 等" : "") + "] 的车辆数据?";
}

std::string BatchOutcomeText(BatchAction action, const TBatchOutcome& outcome) {
    const THalvekResult& result = outcome.result;
    if (outcome.heldBack) {
        return "未发送(余额不足)";
    }
    if (result.cancelled) {
        return outcome.sent ? "已取消(请求已发出,结果未知)" : "已取消(未发送)";
    }
    if (!result.success) {
        // The error box's first line: the message and the code, without
        // the hints that follow it.
        std::string text = ErrorText(result, false);
        text.resize(std::min(text.size(), text.find("\r\n")));
        return text;
    }
    switch (action) {
    case BatchAction::locate:
        return result.detail;
    case BatchAction::authorise:
        return std::string(kAuthorisationSent);
    case BatchAction::remove:
        return "已删除";
    }
    return {};
}

} // namespace Halvek
