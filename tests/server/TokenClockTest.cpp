// SPDX-License-Identifier: Apache-2.0
// A token's life and the purge of dead tokens and codes, on a clock the test
// moves by hand: the accounts over a database of their own, no server and no
// waiting.
#include "server/Accounts.h"
#include "server/Crypto.h"
#include "server/Failures.h"
#include "server/Schema.h"
#include "server/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace Halvek::Server;

namespace {

constexpr std::int64_t kIdle = 60;

class TokenClock : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder);
        db = std::make_unique<Database>((folder / "halvek.db").string());
        CreateSchema(*db->connection());
        AccountRules rules;
        rules.tokenIdleSeconds = kIdle;
        rules.now = [this] { return clock; };
        accounts = std::make_unique<Accounts>(*db, rules);
        auto connection = db->connection();
        Transaction tx(*connection, Transaction::Write);
        Accounts::insertAccount(*connection, "sleeper", HashPassword("secret"), "睡眠公司", "13800000001", 500);
        tx.commit();
    }
    void TearDown() override {
        accounts.reset();
        db.reset();
        std::filesystem::remove_all(folder);
    }

    bool alive(const std::string& token) {
        try {
            accounts->session(token);
            return true;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.failure, Failure::BadToken);
            return false;
        }
    }
    std::int64_t rows(const char* table) {
        Statement query = db->connection()->prepare(std::string("SELECT count(*) FROM ") + table);
        return query.step() ? query.integer(0) : -1;
    }

    // The system's time to start from: the outbox that rations codes keeps
    // its own time stamps.
    std::int64_t clock = WallSeconds();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("halvek-clock-" + std::to_string(::getpid()));
    std::unique_ptr<Database> db;
    std::unique_ptr<Accounts> accounts;
};

// Each use keeps the token alive however long it has lived; a token left
// unused for its idle time is still good, a second more and it is gone for
// good, so it stays refused when the clock stands still.
TEST_F(TokenClock, ATokenInUseLivesOnAndOneUnusedPastItsIdleTimeDies) {
    const std::string token = accounts->login("sleeper", "secret").token;
    for (int i = 0; i < 5; ++i) {
        clock += kIdle - 1;
        EXPECT_TRUE(alive(token)) << i;
    }
    clock += kIdle;
    EXPECT_TRUE(alive(token)) << "unused for exactly its idle time";
    clock += kIdle + 1;
    EXPECT_FALSE(alive(token));
    EXPECT_FALSE(alive(token));
    EXPECT_EQ(rows("tokens"), 0) << "the dead token is deleted when it is refused";
    EXPECT_TRUE(alive(accounts->login("sleeper", "secret").token)) << "a new login gets a live token";
}

// The purge takes what is dead by the clock and nothing else: a token past
// its idle time, a code past its ten minutes.
TEST_F(TokenClock, ThePurgeTakesTheDeadTokensAndCodesOnly) {
    accounts->issueAccessToken("127.0.0.2");
    clock += 30;
    const std::string asking = accounts->issueAccessToken("127.0.0.2");
    accounts->sendCaptcha(asking, "13900000001", "127.0.0.2");
    accounts->forgetStale();
    EXPECT_EQ(rows("tokens"), 2);
    EXPECT_EQ(rows("captchas"), 1);

    clock += kIdle - 29; // the first token is idle for kIdle + 1, the second for kIdle - 29
    accounts->forgetStale();
    EXPECT_EQ(rows("tokens"), 1);
    EXPECT_TRUE(alive(asking));
    EXPECT_EQ(rows("captchas"), 1);

    clock += Accounts::kCaptchaSeconds;
    accounts->forgetStale();
    EXPECT_EQ(rows("tokens"), 0);
    EXPECT_EQ(rows("captchas"), 0);
}

} // namespace
