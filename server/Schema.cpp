// SPDX-License-Identifier: Apache-2.0
#include "server/Schema.h"

#include "server/Sqlite.h"

#include <stdexcept>

namespace Halvek::Server {
namespace {

// Stored in SQLite's user_version. CreateSchema refuses files with a higher value, rebuilds the
// captchas table for value 1, and writes this value back at the end.
constexpr int kSchemaVersion = 2;

// Money is kept in fen (0.01 yuan) as integers, so that charging 0.20 a
// thousand times leaves exactly 200.00 less. Times that are compared are
// Unix seconds; times shown to the user are the local "yyyy-mm-dd hh:nn:ss"
// text they were taken with.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id              INTEGER PRIMARY KEY,
    login_name      TEXT NOT NULL UNIQUE,
    password_hash   TEXT NOT NULL,
    company_name    TEXT NOT NULL,
    contact_number  TEXT NOT NULL,
    balance_fen     INTEGER NOT NULL CHECK (balance_fen >= 0),
    created_at      TEXT NOT NULL
);

-- account_id NULL: an access token, good for sign-up only.
CREATE TABLE IF NOT EXISTS tokens (
    token           TEXT PRIMARY KEY,
    account_id      INTEGER REFERENCES accounts(id) ON DELETE CASCADE,
    last_used       INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tokens_by_use ON tokens(last_used);

-- One code per mobile and the access token that asked for it: wrong codes
-- sent with another token never use up its tries.
CREATE TABLE IF NOT EXISTS captchas (
    mobile          TEXT NOT NULL,
    token           TEXT NOT NULL,
    code            TEXT NOT NULL,
    expires_at      INTEGER NOT NULL,
    failures        INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (mobile, token)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS vehicles (
    id                  INTEGER PRIMARY KEY,
    account_id          INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    plate_number        TEXT NOT NULL,
    locate_number       TEXT NOT NULL,
    driver_name         TEXT NOT NULL,
    expected_flow       TEXT NOT NULL,
    driver_gender       TEXT NOT NULL,
    driver_id_number    TEXT NOT NULL,
    model_1             TEXT NOT NULL,
    model_2             TEXT NOT NULL,
    model_3             TEXT NOT NULL,
    model_4             TEXT NOT NULL,
    length              TEXT NOT NULL,
    tonnage             TEXT NOT NULL,
    volume              TEXT NOT NULL,
    width               TEXT NOT NULL,
    height              TEXT NOT NULL,
    description         TEXT NOT NULL,
    location            TEXT NOT NULL DEFAULT '',
    located_time        TEXT NOT NULL DEFAULT '',
    locate_status       TEXT NOT NULL DEFAULT '0',
    locate_count        INTEGER NOT NULL DEFAULT 0,
    authorise_due       INTEGER,
    UNIQUE (account_id, plate_number),
    UNIQUE (account_id, locate_number)
);
-- Newest first within an account, without touching other accounts' rows.
CREATE INDEX IF NOT EXISTS vehicles_by_account ON vehicles(account_id, id);
CREATE INDEX IF NOT EXISTS vehicles_pending ON vehicles(authorise_due) WHERE authorise_due IS NOT NULL;

CREATE TABLE IF NOT EXISTS track_points (
    id              INTEGER PRIMARY KEY,
    vehicle_id      INTEGER NOT NULL REFERENCES vehicles(id) ON DELETE CASCADE,
    located_time    TEXT NOT NULL,
    longitude       REAL NOT NULL,
    latitude        REAL NOT NULL,
    city            TEXT NOT NULL,
    place           TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS track_by_vehicle ON track_points(vehicle_id, id);

-- Text messages the service "sends"; nothing leaves the machine.
CREATE TABLE IF NOT EXISTS sms_outbox (
    id              INTEGER PRIMARY KEY,
    account_id      INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    mobile          TEXT NOT NULL,
    text            TEXT NOT NULL,
    sent_at         TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS outbox_by_account ON sms_outbox(account_id, id);
CREATE INDEX IF NOT EXISTS outbox_by_mobile ON sms_outbox(mobile, id);
)sql";

} // namespace

// Runs inside one write transaction, so the version check, any drop and the creation are done
// together. A new file reads user_version 0 and gets every table. A file already at version 2 is
// left unchanged, because every statement in kSchema uses IF NOT EXISTS.
void CreateSchema(Connection& db) {
    Transaction tx(db, Transaction::Write);
    int version = 0;
    {
        Statement query = db.prepare("PRAGMA user_version");
        if (query.step())
            version = static_cast<int>(query.integer(0));
    }
    if (version > kSchemaVersion)
        throw std::runtime_error("the database was written by a newer version of halvek-server");
    // Version 1 kept one code per mobile, whoever asked. Codes live ten
    // minutes: the ones pending are dropped, and asked for again.
    if (version == 1)
        db.exec("DROP TABLE captchas");
    db.exec(kSchema);
    // Written only after the tables exist, so a failure earlier in this function never records the
    // new version.
    db.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    tx.commit();
}

} // namespace Halvek::Server
