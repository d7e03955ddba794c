// SPDX-License-Identifier: Apache-2.0
#include "server/Fleet.h"

#include "server/Accounts.h"
#include "server/Failures.h"
#include "server/Log.h"
#include "server/Simulation.h"
#include "server/Text.h"

#include <ctime>

namespace Halvek::Server {
namespace {

// The column order is fixed: readVehicle reads id at index 0 and the 19 text fields from index 1
// in this exact order, so a column added here must also be added there in the same position.
#define HALVEK_VEHICLE_COLUMNS                                                                                         \
    "id, plate_number, locate_number, driver_name, expected_flow, driver_gender, driver_id_number, model_1, "          \
    "model_2, model_3, model_4, length, tonnage, volume, width, height, description, location, located_time, "         \
    "locate_status"

// Reads each field after id with text(), including length, tonnage and the location fields, so
// every one of them reaches the Vehicle as a string.
StoredVehicle readVehicle(const Statement& row) {
    StoredVehicle s;
    s.id = row.integer(0);
    Vehicle& v = s.car;
    int c = 1;
    for (std::string* field :
         {&v.plate_number, &v.locate_number, &v.driver_name, &v.expected_flow, &v.driver_gender, &v.driver_id_number,
          &v.model_1, &v.model_2, &v.model_3, &v.model_4, &v.length, &v.tonnage, &v.volume, &v.width, &v.height,
          &v.description, &v.location, &v.located_time, &v.locate_status})
        *field = row.text(c++);
    return s;
}

// The parts of a stored row that the edit, remove, authorise and locate paths need; count holds
// locate_count as read before any update.
struct Located {
    std::int64_t id = 0;
    std::string locateNumber;
    std::string expectedFlow;
    std::string status;
    std::int64_t count = 0;
};

// Looks a vehicle up by the account and plate together, so another account's plate is never found;
// a miss throws NoSuchVehicle, which abandons the caller's uncommitted transaction.
Located findForUpdate(Connection& db, std::int64_t accountId, std::string_view plate) {
    Statement query = db.prepare("SELECT id, locate_number, expected_flow, locate_status, locate_count FROM vehicles "
                                 "WHERE account_id = ? AND plate_number = ?");
    query.bind(accountId, plate);
    if (!query.step())
        throw Refusal(Failure::NoSuchVehicle);
    return {query.integer(0), query.text(1), query.text(2), query.text(3), query.integer(4)};
}

// exceptId keeps a vehicle from conflicting with itself: edit passes the vehicle's own id, add
// passes 0.
bool mobileTaken(Connection& db, std::int64_t accountId, std::string_view mobile, std::int64_t exceptId) {
    Statement query = db.prepare("SELECT 1 FROM vehicles WHERE account_id = ? AND locate_number = ? AND id <> ?");
    query.bind(accountId, mobile, exceptId);
    return query.step();
}

void refuseIfInvalid(const Vehicle& vehicle, const VehicleConflicts& conflicts) {
    if (Json problems = CheckVehicleRequest(vehicle, conflicts); !problems.empty())
        throw Refusal(Failure::BadVehicle, std::move(problems));
}

} // namespace

// Returns the account's vehicle ids, newest first, as a shared list. The list is cached per
// account and dropped by forgetOrder; the generation count tells a stale read from a fresh one.
Fleet::Ids Fleet::orderedIds(std::int64_t accountId) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_orderMutex);
        Order& order = m_order[accountId];
        if (order.ids)
            return order.ids;
        generation = order.generation;
    }
    // The database read runs without holding m_orderMutex, so a slow query does not block other
    // accounts' lookups or forgetOrder.
    auto ids = std::make_shared<std::vector<std::int64_t>>();
    {
        auto db = m_db.connection();
        Statement query = db->prepare("SELECT id FROM vehicles WHERE account_id = ? ORDER BY id DESC");
        query.bind(accountId);
        while (query.step())
            ids->push_back(query.integer(0));
    }
    std::lock_guard lock(m_orderMutex);
    Order& order = m_order[accountId];
    // A change that committed while we read may be missing from our list;
    // such a change has advanced the generation, and then the list is only
    // used for this one request.
    if (order.generation == generation)
        order.ids = ids;
    return ids;
}

void Fleet::forgetOrder(std::int64_t accountId) {
    std::lock_guard lock(m_orderMutex);
    Order& order = m_order[accountId];
    ++order.generation;
    order.ids.reset();
}

// pageNo counts from 1. With 25 ids and pageSize 10: page 2 reads indexes 10 to 19, page 3 reads
// 20 to 24, and page 4 has first 30 ≥ 25, so it returns no cars but still reports total 25.
FleetPage Fleet::page(std::int64_t accountId, std::int64_t pageNo, std::int64_t pageSize) {
    const Ids ids = orderedIds(accountId);
    FleetPage page;
    page.total = static_cast<std::int64_t>(ids->size());
    const std::int64_t first = (pageNo - 1) * pageSize;
    if (first >= page.total)
        return page;
    const std::int64_t last = std::min(page.total, first + pageSize);
    auto db = m_db.connection();
    // The read transaction makes every row of the page come from one snapshot; the ids themselves
    // may be older, hence the skip below.
    Transaction tx(*db, Transaction::Read);
    for (std::int64_t i = first; i < last; ++i) {
        Statement query =
            db->prepare("SELECT " HALVEK_VEHICLE_COLUMNS " FROM vehicles WHERE id = ? AND account_id = ?");
        query.bind((*ids)[static_cast<std::size_t>(i)], accountId);
        if (query.step()) // a vehicle deleted since the ids were read is left out
            page.cars.push_back(readVehicle(query));
    }
    return page;
}

std::int64_t Fleet::count(std::int64_t accountId) {
    // Counts from the cached id list, so it agrees with the total that page reports.
    return static_cast<std::int64_t>(orderedIds(accountId)->size());
}

// Writes only the descriptive columns; location, located time, locate status and count start with
// the table's defaults. Returns the new row's id.
std::int64_t Fleet::insert(Connection& db, std::int64_t accountId, const Vehicle& v) {
    db.prepare("INSERT INTO vehicles (account_id, plate_number, locate_number, driver_name, expected_flow, "
               "driver_gender, driver_id_number, model_1, model_2, model_3, model_4, length, tonnage, volume, width, "
               "height, description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(accountId, v.plate_number, v.locate_number, v.driver_name, v.expected_flow, v.driver_gender,
              v.driver_id_number, v.model_1, v.model_2, v.model_3, v.model_4, v.length, v.tonnage, v.volume, v.width,
              v.height, v.description)
        .run();
    return db.lastInsertId();
}

// The conflict checks and the insert run in one write transaction; the cached order is dropped
// only after the commit, so a later read sees the new row, and a refusal leaves the cache
// untouched.
void Fleet::add(std::int64_t accountId, const Vehicle& vehicle) {
    {
        auto db = m_db.connection();
        Transaction tx(*db, Transaction::Write);
        VehicleConflicts conflicts;
        {
            Statement query = db->prepare("SELECT 1 FROM vehicles WHERE account_id = ? AND plate_number = ?");
            query.bind(accountId, vehicle.plate_number);
            conflicts.plateTaken = query.step();
        }
        conflicts.mobileTaken = mobileTaken(*db, accountId, vehicle.locate_number, 0);
        // Throws before the insert, so a refused vehicle is never written and the transaction is
        // never committed.
        refuseIfInvalid(vehicle, conflicts);
        insert(*db, accountId, vehicle);
        tx.commit();
    }
    forgetOrder(accountId);
}

void Fleet::edit(std::int64_t accountId, const Vehicle& v) {
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    const Located current = findForUpdate(*db, accountId, v.plate_number);
    // The plate is the lookup key and cannot change here, so plateTaken is always false. Since the
    // id order also stays the same, edit never calls forgetOrder.
    refuseIfInvalid(v, {false, mobileTaken(*db, accountId, v.locate_number, current.id)});
    // The owner consented for the old number; a new number has not, so the
    // vehicle needs a new authorisation before it can be located again.
    db->prepare("UPDATE vehicles SET locate_number = ?, driver_name = ?, expected_flow = ?, driver_gender = ?, "
                "driver_id_number = ?, model_1 = ?, model_2 = ?, model_3 = ?, model_4 = ?, length = ?, tonnage = ?, "
                "volume = ?, width = ?, height = ?, description = ?, "
                "locate_status = CASE WHEN locate_number = ?1 THEN locate_status ELSE '0' END, "
                "authorise_due = CASE WHEN locate_number = ?1 THEN authorise_due ELSE NULL END "
                "WHERE id = ?")
        .bind(v.locate_number, v.driver_name, v.expected_flow, v.driver_gender, v.driver_id_number, v.model_1,
              v.model_2, v.model_3, v.model_4, v.length, v.tonnage, v.volume, v.width, v.height, v.description,
              current.id)
        .run();
    // In the UPDATE above, ?1 in the CASE tests is the new number, compared with the stored one
    // before the update; an unchanged number keeps status and due time, a new one resets the
    // status to '0' and clears authorise_due.
    tx.commit();
}

void Fleet::remove(std::int64_t accountId, std::string_view plate) {
    {
        auto db = m_db.connection();
        Transaction tx(*db, Transaction::Write);
        const Located current = findForUpdate(*db, accountId, plate);
        db->prepare("DELETE FROM vehicles WHERE id = ?").bind(current.id).run();
        tx.commit();
    }
    // Dropped after the commit, like add, so the next orderedIds call rereads the list without the
    // deleted id.
    forgetOrder(accountId);
}

// The consent text is queued on every call, even for a vehicle that is already authorised. With
// m_autoAuthorise 0 the status becomes '1' at once; with 60 and no earlier request, authorise_due
// becomes now + 60.
void Fleet::openLocate(const Session& session, std::string_view plate) {
    const std::int64_t now = std::time(nullptr);
    {
        auto db = m_db.connection();
        Transaction tx(*db, Transaction::Write);
        const Located current = findForUpdate(*db, session.accountId, plate);
        QueueText(*db, session.accountId, current.locateNumber,
                  "【Halvek】" + session.companyName + "申请通过本机号码对车辆" + std::string(plate) +
                      "进行定位,每次定位不收取您的费用。同意请回复Y");
        if (current.status != "1" && m_autoAuthorise == 0) {
            db->prepare("UPDATE vehicles SET locate_status = '1', authorise_due = NULL WHERE id = ?")
                .bind(current.id)
                .run();
        } else if (current.status != "1" && m_autoAuthorise > 0) {
            // The owner answers the first text; asking again does not make
            // the answer come later.
            db->prepare("UPDATE vehicles SET authorise_due = COALESCE(authorise_due, ?) WHERE id = ?")
                .bind(now + m_autoAuthorise, current.id)
                .run();
        }
        tx.commit();
    }
    // Runs after the commit, so the scheduler it notifies can already read the new due time.
    if (m_autoAuthorise > 0 && m_scheduled)
        m_scheduled();
}

std::string Fleet::locate(std::int64_t accountId, std::string_view plate) {
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    const Located current = findForUpdate(*db, accountId, plate);
    if (current.status != "1")
        throw Refusal(Failure::NotAuthorised);
    // The fee is taken only if the balance covers it; otherwise no row changes and the refusal
    // below abandons the transaction, so no location is recorded either.
    db->prepare("UPDATE accounts SET balance_fen = balance_fen - ?1 WHERE id = ?2 AND balance_fen >= ?1")
        .bind(kLocateFeeFen, accountId)
        .run();
    if (db->changes() == 0)
        throw Refusal(Failure::LowBalance);

    // The count passed is the one read before this locate's increment, so each successive locate
    // gets the next count.
    const Position position = SimulatePosition(plate, current.expectedFlow, current.count);
    const std::string when = LocalTimestampAt(std::time(nullptr));
    db->prepare("UPDATE vehicles SET location = ?, located_time = ?, locate_count = locate_count + 1 WHERE id = ?")
        .bind(position.place, when, current.id)
        .run();
    // The track point carries the same time stamp as the vehicle's located_time.
    insertTrackPoint(*db, current.id, {when, position.longitude, position.latitude, position.city, position.place});
    tx.commit();
    return position.place;
}

void Fleet::insertTrackPoint(Connection& db, std::int64_t vehicleId, const TrackPoint& p) {
    db.prepare("INSERT INTO track_points (vehicle_id, located_time, longitude, latitude, city, place) "
               "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(vehicleId, p.located_time, p.longitude, p.latitude, p.city, p.place)
        .run();
}

// Authorises every vehicle whose due time has passed, then returns the earliest due time still
// pending, or nullopt when none is. With due times 100 and 200 and now 150, the first is
// authorised and 200 is returned.
std::optional<std::int64_t> Fleet::applyDueAuthorisations(std::int64_t now) {
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    db->prepare("UPDATE vehicles SET locate_status = '1', authorise_due = NULL "
                "WHERE authorise_due IS NOT NULL AND authorise_due <= ?")
        .bind(now)
        .run();
    if (const int answered = db->changes(); answered > 0)
        LogLine("owner replied Y: " + std::to_string(answered) + " vehicle(s) may now be located");
    std::optional<std::int64_t> next;
    {
        Statement query = db->prepare("SELECT MIN(authorise_due) FROM vehicles WHERE authorise_due IS NOT NULL");
        if (query.step() && !query.isNull(0))
            next = query.integer(0);
    }
    tx.commit();
    return next;
}

// Reads straight from the table with its own LIMIT, not through the cached id list.
std::vector<StoredVehicle> Fleet::newest(std::int64_t accountId, int limit) {
    auto db = m_db.connection();
    Statement query =
        db->prepare("SELECT " HALVEK_VEHICLE_COLUMNS " FROM vehicles WHERE account_id = ? ORDER BY id DESC LIMIT ?");
    query.bind(accountId, limit);
    std::vector<StoredVehicle> out;
    while (query.step())
        out.push_back(readVehicle(query));
    return out;
}

// Returns nullopt for a plate the account lacks instead of refusing, unlike findForUpdate.
std::optional<StoredVehicle> Fleet::find(std::int64_t accountId, std::string_view plate) {
    auto db = m_db.connection();
    Statement query =
        db->prepare("SELECT " HALVEK_VEHICLE_COLUMNS " FROM vehicles WHERE account_id = ? AND plate_number = ?");
    query.bind(accountId, plate);
    if (!query.step())
        return std::nullopt;
    return readVehicle(query);
}

// Selects by vehicle id alone, newest point first, with at most `limit` rows.
std::vector<TrackPoint> Fleet::track(std::int64_t vehicleId, int limit) {
    auto db = m_db.connection();
    Statement query = db->prepare("SELECT located_time, longitude, latitude, city, place FROM track_points "
                                  "WHERE vehicle_id = ? ORDER BY id DESC LIMIT ?");
    query.bind(vehicleId, limit);
    std::vector<TrackPoint> out;
    while (query.step())
        out.push_back({query.text(0), query.real(1), query.real(2), query.text(3), query.text(4)});
    return out;
}

} // namespace Halvek::Server
