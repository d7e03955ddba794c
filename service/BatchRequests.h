// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One vehicle request made for each of several vehicles at once: locate,
// send the authorisation text, delete.
namespace Halvek {

enum class BatchAction {
    locate,    // LocateCar: charged per vehicle
    authorise, // OpenLocate: the text "开通车辆定位" sends
    remove,    // DeleteCar
};

struct TBatchOutcome {
    std::string plate;
    // As the single request gives it: for a located vehicle `detail` is the
    // location. `cancelled` when the batch stopped before this vehicle's
    // answer arrived.
    THalvekResult result;
    // The request went out. A cancelled vehicle whose request went out may
    // still have been acted on (and charged) by the service.
    bool sent = false;
    // Not sent because the service said the balance ran out.
    bool heldBack = false;
};

struct TBatchResult {
    // One per plate asked for, in the order asked.
    std::vector<TBatchOutcome> vehicles;
    // Stopped before every answer was in (the request box's "取消", or the
    // stop check). Also set by the request runner when the batch never ran.
    bool cancelled = false;
    // A locate was refused for want of money: nothing more was sent.
    bool outOfBalance = false;
};

// Told the vehicles answered so far (failures included) and how many were
// asked for; called on the thread that runs the batch.
using BatchProgress = std::function<void(long long done, long long total)>;
// Asked after every answer: true stops the batch, sending nothing more.
using BatchStop = std::function<bool()>;

class TSession;

// Runs the action for every plate, up to kParallelPages requests at once
// over the one client, and changes nothing in memory (TFleetOperations
// applies the answers). A plate asked for twice
// is sent once (a second locate would be charged again) and both get its
// answer. HttpClient::cancel() (the request box's "取消") or `stop` ends the
// batch: nothing more is sent, and the vehicles without an answer are
// reported cancelled.
TBatchResult RunBatch(TSession& session, BatchAction action, const std::vector<std::string>& plates,
                      const BatchProgress& progress = {}, const BatchStop& stop = {});

// The question before a delete ("删除提示"): for one vehicle the single
// delete's, "是否删除 [PLATE] 的车辆数据?"; for more, the count and the first
// three plates.
std::string DeleteQuestion(const std::vector<std::string>& plates);

// The result list's line for one vehicle, without its plate: the location,
// what was done, or why it failed (the service's message and code), or that
// the batch stopped before it.
std::string BatchOutcomeText(BatchAction action, const TBatchOutcome& outcome);

} // namespace Halvek
