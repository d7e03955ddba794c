// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Sqlite.h"
#include "server/Vehicle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The vehicles of every account: saving, deleting, paging, and locating
// them through their on-board mobiles.
namespace Halvek::Server {

struct Session;

struct TrackPoint {
    std::string located_time;
    double longitude = 0;
    double latitude = 0;
    std::string city;
    std::string place;
};

struct FleetPage {
    std::int64_t total = 0;
    std::vector<StoredVehicle> cars;
};

class Fleet {
public:
    static constexpr std::int64_t kLocateFeeFen = 20;

    // autoAuthoriseSeconds: how long after an authorisation text the
    // simulated owner answers "Y"; 0 at once, negative never.
    Fleet(Database& db, int autoAuthoriseSeconds) : m_db(db), m_autoAuthorise(autoAuthoriseSeconds) {}

    // Newest first. The ids of an account's vehicles in that order are kept
    // in memory between changes, so a page costs one lookup per vehicle on
    // it and no walk over the vehicles before it.
    FleetPage page(std::int64_t accountId, std::int64_t pageNo, std::int64_t pageSize);
    std::int64_t count(std::int64_t accountId);

    // Refusal BadVehicle with the validation messages.
    void add(std::int64_t accountId, const Vehicle& vehicle);
    // The vehicle is named by its plate, which an edit cannot change.
    void edit(std::int64_t accountId, const Vehicle& vehicle);
    void remove(std::int64_t accountId, std::string_view plate);

    // Texts the on-board mobile for its owner's consent.
    void openLocate(const Session& session, std::string_view plate);
    // Charges the account and records the position, in one transaction; the
    // readable place is returned.
    std::string locate(std::int64_t accountId, std::string_view plate);

    // Turns every authorisation whose simulated answer is due into locate
    // status "1"; returns when the next one falls due, if any is pending.
    std::optional<std::int64_t> applyDueAuthorisations(std::int64_t now);
    // Called after an authorisation has been scheduled, so the timer can wake.
    void onScheduled(std::function<void()> listener) { m_scheduled = std::move(listener); }

    std::vector<StoredVehicle> newest(std::int64_t accountId, int limit);
    std::optional<StoredVehicle> find(std::int64_t accountId, std::string_view plate);
    std::vector<TrackPoint> track(std::int64_t vehicleId, int limit);

    // For bulk loading inside the caller's write transaction; call
    // forgetOrder afterwards.
    static std::int64_t insert(Connection& db, std::int64_t accountId, const Vehicle& vehicle);
    static void insertTrackPoint(Connection& db, std::int64_t vehicleId, const TrackPoint& point);
    void forgetOrder(std::int64_t accountId);

private:
    using Ids = std::shared_ptr<const std::vector<std::int64_t>>;
    Ids orderedIds(std::int64_t accountId);

    Database& m_db;
    int m_autoAuthorise;
    std::function<void()> m_scheduled;

    // Per account: the ids newest first, and a generation that every change
    // advances, so that a list read before a change is never kept after it.
    struct Order {
        std::uint64_t generation = 0;
        Ids ids;
    };
    std::mutex m_orderMutex;
    std::unordered_map<std::int64_t, Order> m_order;
};

} // namespace Halvek::Server
