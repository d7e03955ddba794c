// SPDX-License-Identifier: Apache-2.0
#include "protocol/Result.h"
#include "server/Text.h"
#include "tests/server/ApiClient.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

using namespace halvek::test;
using zentra::test::ServerProcess;

namespace {

// One server for the whole suite; each test signs up accounts of its own.
class Api : public ::testing::Test {
protected:
    // Runs once before the first test builds its fixture, so s_server already exists when each
    // test's client member reads its port. Every test shares this one process and its database,
    // which is why each test signs up accounts under names of its own.
    static void SetUpTestSuite() {
        // Every test asks for its codes from this machine's one address.
        s_server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--auto-authorise", "0", "--codes-per-address", "1000"});
    }
    // Stops the shared server after the last test. No test may keep a reference from server() past
    // this point.
    static void TearDownTestSuite() { s_server.reset(); }

    ServerProcess& server() { return *s_server; }
    // Built anew for each test from s_server's port. It depends on SetUpTestSuite having already
    // filled s_server.
    ApiClient client{s_server->apiPort()};

    // Signs the account up, then adds count vehicles: vehicle i gets plate 苏E1000 plus i and
    // mobile 1370000000 plus i. For example, i=0 gives 苏E10000 and 13700000000, and i=1 gives
    // 苏E10001 and 13700000001, which later tests name directly. A failed add is only an EXPECT, so
    // the account is still returned.
    Account withCars(const std::string& name, int count) {
        Account account = signUp(client, server(), name);
        for (int i = 0; i < count; ++i) {
            const Reply added = client.post("/car/add", saveItems(account, validCar("苏E1000" + std::to_string(i),
                                                                                    "1370000000" + std::to_string(i))));
            EXPECT_TRUE(added.ok()) << added.raw;
        }
        return account;
    }

    // Logs in again with the password signUp uses ("secret") and reads account_balance as a number
    // of yuan, e.g. 5.0 for a new account. Each call is a fresh login.
    double balance(const std::string& name) {
        const Reply reply = client.get("/user/verify", {"verify_for=user", "login_name=" + name, "password=secret"});
        return reply.body["result"]["account_balance"].get<double>();
    }

    // Shared by every test in the suite; defined just below.
    static std::unique_ptr<ServerProcess> s_server;
};
std::unique_ptr<ServerProcess> Api::s_server;

// A login returns the sign-up data, the starting balance of 5.0 and a new token, and never exposes
// the password.
TEST_F(Api, LoginAnswersTheAccountAndAFreshToken) {
    const Account account = signUp(client, server(), "login-user");
    const Reply reply = client.get("/user/verify", {"verify_for=user", "login_name=login-user", "password=secret"});
    ASSERT_TRUE(reply.ok()) << reply.raw;
    const Json& result = reply.body["result"];
    // The company name that signUp registers.
    EXPECT_EQ(result["company_name"], "测试物流");
    EXPECT_EQ(result["register_contact_number"], account.contact);
    EXPECT_TRUE(result["account_balance"].is_number());
    EXPECT_DOUBLE_EQ(result["account_balance"].get<double>(), 5.0);
    const std::string token = result["token"];
    // A token is 32 characters, all lowercase hex digits.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    // The login token must differ from the one sign-up returned.
    EXPECT_NE(result["token"], account.token);
    // The password may appear neither in the reply nor inside any stored hash.
    EXPECT_EQ(reply.raw.find("secret"), std::string::npos);
    EXPECT_EQ(server().queryText("SELECT count(*) FROM accounts WHERE password_hash LIKE '%secret%'"), "0");

    // A password differing only in case, an unknown name and a quote-injection attempt must all
    // get the same 201, so the reply never tells which part was wrong. wrong[1] is the login_name
    // item, printed on failure.
    for (const ParamList& wrong : {ParamList{"verify_for=user", "login_name=login-user", "password=Secret"},
                                   ParamList{"verify_for=user", "login_name=nobody", "password=secret"},
                                   ParamList{"verify_for=user", "login_name=' OR '1'='1", "password=' OR '1'='1"}}) {
        EXPECT_EQ(client.get("/user/verify", wrong).code(), "201") << wrong[1];
    }
}

// A token from verify_for=access is refused with 103 on a vehicle request that needs a user's
// token.
TEST_F(Api, AnAccessTokenOpensSignUpOnly) {
    const Reply access = client.get("/user/verify", {"verify_for=access"});
    ASSERT_TRUE(access.ok());
    const std::string token = access.body["result"]["token"];
    const Reply list =
        client.get("/car/list", {"token=" + token, "register_contact_number=", "page_no=1", "page_size=99"});
    EXPECT_EQ(list.code(), "103");
}

TEST_F(Api, SignUpChecksItsCodeAndTheName) {
    const std::string token = client.get("/user/verify", {"verify_for=access"}).body["result"]["token"];
    const std::string mobile = "13911112222";
    auto reg = [&](const std::string& name, const std::string& code) {
        return client.post("/user/register", {"token=" + token, "username=" + name, "password=p&w=1", "company=某公司",
                                              "contact_number=" + mobile, "captcha=" + code});
    };
    // A seven-digit mobile is refused with 204, and a registration before any code was sent gets
    // 203.
    EXPECT_EQ(client.get("/user/captcha", {"token=" + token, "register_contact_number=1391111"}).code(), "204");
    EXPECT_EQ(reg("fresh", "123456").code(), "203") << "no code was sent yet";

    ASSERT_TRUE(client.get("/user/captcha", {"token=" + token, "register_contact_number=" + mobile}).ok());
    const std::string code = codeSentTo(server(), mobile);
    ASSERT_EQ(code.size(), 6u);
    // Any six-digit code other than the one sent: if the sent code is 000000, 000001 is used
    // instead.
    const std::string wrong = code == "000000" ? "000001" : "000000";

    // Empty username and captcha are refused with 204, and both fields are named under validates.
    const Reply incomplete = reg("", "");
    EXPECT_EQ(incomplete.code(), "204");
    EXPECT_TRUE(incomplete.body["error"]["validates"].contains("username"));
    EXPECT_TRUE(incomplete.body["error"]["validates"].contains("captcha"));

    signUp(client, server(), "taken-name");
    EXPECT_EQ(reg("fresh", wrong).code(), "203");
    EXPECT_EQ(reg("taken-name", code).code(), "202");
    ASSERT_TRUE(reg("fresh", code).ok());
    EXPECT_EQ(reg("fresh-again", code).code(), "203") << "a code is good for one account";
    EXPECT_FALSE(login(client, "fresh", "p&w=1").empty()) << "the password arrived with its & and =";

    // Guessing: after five wrong codes even the right one is refused. Each
    // guess comes from an address of its own, so this is the mobile's limit
    // and not the address's (AbuseTest has that one).
    server().execute("UPDATE sms_outbox SET sent_at = '2000-01-01 00:00:00' WHERE mobile = ?", {mobile});
    // The send time of the first code was moved back a day just above, so this second request is
    // not held up by the one-a-minute rule.
    ASSERT_TRUE(client.get("/user/captcha", {"token=" + token, "register_contact_number=" + mobile}).ok());
    const std::string second = codeSentTo(server(), mobile);
    const std::string miss = second == "000000" ? "000001" : "000000";
    // Guesses 1 to 5 send a wrong code and guess 6 sends the right one, each from 127.0.1.(i+1).
    // All six must get 203, because after five misses the mobile's code is dead.
    for (int i = 0; i < 6; ++i) {
        ApiClient elsewhere(server().apiPort(), "127.0.1." + std::to_string(i + 1));
        const Reply reply =
            elsewhere.post("/user/register", {"token=" + token, "username=guesser", "password=p&w=1", "company=某公司",
                                              "contact_number=" + mobile, "captcha=" + (i < 5 ? miss : second)});
        EXPECT_EQ(reply.code(), "203") << "guess " << i + 1;
    }
}

// Codes are text messages to a person: one a minute and ten a day for each
// mobile, whoever asks.
TEST_F(Api, CodesForOneMobileAreRationed) {
    const std::string token = client.get("/user/verify", {"verify_for=access"}).body["result"]["token"];
    auto ask = [&](const std::string& mobile) {
        return client.get("/user/captcha", {"token=" + token, "register_contact_number=" + mobile});
    };
    const std::string mobile = "13922223333";
    // The second request inside the same minute gets 205.
    ASSERT_TRUE(ask(mobile).ok());
    const Reply again = ask(mobile);
    EXPECT_EQ(again.code(), "205");
    EXPECT_EQ(again.body["error"]["message"], "验证码发送过于频繁,请60秒后再试");
    EXPECT_TRUE(ask("13922224444").ok()) << "another mobile is not held up";

    // Nine more spread over the day fill it; the eleventh is refused.
    for (int sent = 1; sent < 10; ++sent) {
        // Each pass moves every earlier send for this mobile two minutes back. This clears the
        // one-a-minute rule while keeping all sends within the day, so after the loop ten codes
        // have gone out (the first plus nine).
        server().execute("UPDATE sms_outbox SET sent_at = datetime(sent_at, '-2 minutes') WHERE mobile = ?", {mobile});
        ASSERT_TRUE(ask(mobile).ok()) << sent;
    }
    // The same shift clears the minute once more, so the eleventh request is refused by the daily
    // limit (206) rather than the minute rule. The outbox still holds ten rows, so a refusal sends
    // nothing.
    server().execute("UPDATE sms_outbox SET sent_at = datetime(sent_at, '-2 minutes') WHERE mobile = ?", {mobile});
    const Reply limit = ask(mobile);
    EXPECT_EQ(limit.code(), "206");
    EXPECT_EQ(limit.body["error"]["message"], "该手机号今日获取验证码次数已达上限,请明天再试");
    EXPECT_EQ(server().queryText("SELECT COUNT(*) FROM sms_outbox WHERE mobile = ?", {mobile}), "10");
}

TEST_F(Api, RefusedRequestsChangeNothing) {
    // One vehicle, 苏E10000, whose consent is opened just below so that locate refusals come from
    // the envelope and not from consent.
    const Account account = withCars("refusals", 1);
    const ParamList addItems = saveItems(account, validCar("苏E20000", "13700009999"));
    const ParamList locateItems = vehicleItems(account, "苏E10000");
    ASSERT_TRUE(client.get("/car/open_locate", locateItems).ok());
    // After SignParams the first three items are the key, parameters and sign parts; joining them
    // rebuilds a query string.
    auto body = [](const ParamList& s) { return s[0] + "&" + s[1] + "&" + s[2]; };

    const std::string expired = login(client, "refusals", "secret");
    // Moves this token's last use 90000 seconds (25 hours) back; the test expects that to count as
    // expired.
    server().execute("UPDATE tokens SET last_used = last_used - 90000 WHERE token = ?", {expired});
    // The client's clock is pinned ten minutes ahead only while the two late requests are signed.
    // An empty function then restores the real clock, otherwise every later request would carry
    // the future time stamp.
    Halvek::SetClock([] {
        const std::time_t when = std::time(nullptr) + 600;
        std::tm t{};
        localtime_r(&when, &t);
        return t;
    });
    const ParamList lateAdd = Halvek::SignParams(addItems);
    const ParamList lateLocate = Halvek::SignParams(locateItems);
    Halvek::SetClock({});

    struct Case {
        std::string name;
        std::string body;
        const char* code;
    };
    // The same refusals for a request that writes and one that charges.
    auto refusals = [&](const ParamList& items, const ParamList& late, std::size_t required) {
        const ParamList signedItems = Halvek::SignParams(items);
        ParamList other = items;
        // Appending 9 to the last item gives a second validly signed request. Mixing its parts
        // with the first one's gives a sign that does not match the parameters.
        other.back() += "9";
        const ParamList otherSigned = Halvek::SignParams(other);
        ParamList missing = items;
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(required));
        ParamList otherContact = items;
        otherContact[1] = "register_contact_number=13900000000";
        ParamList withExpired = items;
        withExpired[0] = "token=" + expired;
        return std::vector<Case>{
            {"wrong sign", signedItems[0] + "&" + signedItems[1] + "&" + otherSigned[2], "101"},
            {"tampered parameters", signedItems[0] + "&" + otherSigned[1] + "&" + signedItems[2], "101"},
            {"time stamp ten minutes ahead", body(late), "102"},
            {"unknown key", "key=58393&" + signedItems[1] + "&" + signedItems[2], "104"},
            {"missing item", body(Halvek::SignParams(missing)), "105"},
            {"expired token", body(Halvek::SignParams(withExpired)), "103"},
            {"another account's number", body(Halvek::SignParams(otherContact)), "106"},
        };
    };
    // The same seven refusals against a request that writes (removed item at position 6) and one
    // that charges (position 2).
    for (const Case& c : refusals(addItems, lateAdd, 6))
        EXPECT_EQ(client.postRaw("/car/add", c.body).code(), c.code) << "add: " << c.name;
    for (const Case& c : refusals(locateItems, lateLocate, 2))
        EXPECT_EQ(client.getRaw("/car/locate", c.body).code(), c.code) << "locate: " << c.name;
    // An unknown path gets HTTP 404 together with result code 100.
    const Reply unknown = client.post("/car/add_all", addItems);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), "100");

    // After every refusal: still one vehicle, login still works, the balance is untouched, no
    // track point is recorded and the expired token's row is gone.
    EXPECT_EQ(listAll(client, account).size(), 1u);
    EXPECT_EQ(login(client, "refusals", "secret").empty(), false);
    EXPECT_DOUBLE_EQ(balance("refusals"), 5.0) << "no refused locate was charged";
    EXPECT_EQ(server().queryText("SELECT count(*) FROM track_points t JOIN vehicles v ON v.id = t.vehicle_id "
                                 "WHERE v.plate_number = '苏E10000'"),
              "0");
    EXPECT_EQ(server().queryText("SELECT count(*) FROM tokens WHERE token = ?", {expired}), "0")
        << "an expired token is forgotten";
}

TEST_F(Api, FleetIsListedNewestFirstWithTheNineteenKeys) {
    const Account account = signUp(client, server(), "fleet");
    Car zhejiang = validCar("浙A00001", "13500000001");
    zhejiang["expected_flow"] = Zentra::AreaCode("浙江省") + ",110000";
    ASSERT_TRUE(client.post("/car/add", saveItems(account, zhejiang)).ok());
    // The lowercase plate, the empty flow and the CRLF in the description are all returned exactly
    // as sent.
    Car second = validCar("浙a00002", "13500000002");
    second["expected_flow"] = "";
    second["description"] = "第一行\r\n第二行";
    ASSERT_TRUE(client.post("/car/add", saveItems(account, second)).ok());

    // The list is newest first, so cars[0] is the second vehicle added.
    const Json cars = listAll(client, account);
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars[0]["plate_number"], "浙a00002");
    EXPECT_EQ(cars[0]["description"], "第一行\r\n第二行");
    EXPECT_EQ(cars[0]["expected_flow"], "");
    EXPECT_EQ(cars[1]["expected_flow"], "浙江省,北京市");
    // A vehicle never located has locate_status "0".
    EXPECT_EQ(cars[1]["locate_status"], "0");
    const std::set<std::string> keys{
        "locate_number", "plate_number", "driver_name", "expected_flow", "driver_gender", "driver_id_number", "model_1",
        "model_2",       "model_3",      "model_4",     "length",        "tonnage",       "volume",           "width",
        "height",        "description",  "location",    "located_time",  "locate_status"};
    // Every listed vehicle has exactly these nineteen keys, and every value is a string, numbers
    // included.
    for (const Json& car : cars) {
        std::set<std::string> seen;
        for (const auto& [key, value] : car.items()) {
            seen.insert(key);
            EXPECT_TRUE(value.is_string()) << key;
        }
        EXPECT_EQ(seen, keys);
    }
}

TEST_F(Api, SavesAreValidatedPerFieldAndReadableByTheClient) {
    // Re-adding the same plate and mobile, with a forbidden character in driver_name and an empty
    // model_2, is refused with 301. The four fields must appear in the order shown, which is not
    // alphabetical.
    const Account account = withCars("saves", 1); // 苏E10000, 13700000000
    Car car = validCar("苏E10000", "13700000000");
    car["driver_name"] = "王&师傅";
    car["model_2"] = "";
    const Reply refused = client.post("/car/add", saveItems(account, car));
    EXPECT_EQ(refused.code(), "301");
    std::vector<std::string> fields;
    for (const auto& [field, messages] : refused.body["error"]["validates"].items())
        fields.push_back(field);
    EXPECT_EQ(fields, (std::vector<std::string>{"plate_number", "locate_number", "driver_name", "model_2"}));

    // What the client's reader makes of it: the lines in order, "+" and "%" intact.
    const Halvek::THalvekResult seen = Halvek::CheckResult(refused.raw);
    EXPECT_EQ(seen.code, "301");
    EXPECT_EQ(seen.detail, "\r\n\r\n车牌号码已经添加!\r\n随车手机已经添加!\r\n"
                           "随车司机内容中包含以下字符 [" +
                               std::string(Zentra::kBadChars) + "]\r\n请选择货厢结构!");

    // An edit keeps the plate, may keep its own mobile, and never takes another's.
    const Account other = withCars("saves-other", 0);
    // A second vehicle, 苏E10001 with 13700000001. Its mobile is the one the edit below tries to
    // take.
    ASSERT_TRUE(client.post("/car/add", saveItems(account, validCar("苏E10001", "13700000001"))).ok());
    Car edited = validCar("苏E10000", "13700000000");
    edited["driver_name"] = "李师傅";
    // Editing 苏E10000 while keeping its own mobile succeeds. Taking 13700000001 gives 301, an
    // unknown plate gives 302, and another account naming this plate also gives 302.
    EXPECT_TRUE(client.post("/car/edit", saveItems(account, edited)).ok());
    edited["locate_number"] = "13700000001";
    EXPECT_EQ(client.post("/car/edit", saveItems(account, edited)).code(), "301");
    EXPECT_EQ(client.post("/car/edit", saveItems(account, validCar("苏E19999", "13700000002"))).code(), "302");
    EXPECT_EQ(client.post("/car/edit", saveItems(other, edited)).code(), "302") << "another account's vehicle";
    const Json cars = listAll(client, account);
    // cars[1] is 苏E10000, since the list is newest first. It keeps the new driver name but its
    // original mobile, because the refused edit changed nothing.
    EXPECT_EQ(cars[1]["driver_name"], "李师傅");
    EXPECT_EQ(cars[1]["locate_number"], "13700000000");
}

TEST_F(Api, HostileValuesAreStoredVerbatimOrRefusedClearly) {
    const Account account = signUp(client, server(), "hostile");
    const struct {
        const char* field;
        std::string value;
        std::string refusal; // empty: stored as sent
    } cases[] = {
        {"driver_id_number", "';DROP TABLE v;--", "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!"},
        {"locate_number", "a&b=c'\"", "随车手机必须是以1开头的11位数字!"},
        {"volume", "<script>x</script>", "容积只能填写数字,最多两位小数!"},
        {"width", "%41+%", "车宽只能填写数字,最多两位小数!"},
        {"description", "第一行\r\n第二行 100％", ""},
        {"description", std::string(10000, 'x'), "备注不能超过500个字符!"},
        {"driver_name", "\xe7\x8e\x8b\xff", "随车司机包含无效字符!"},
        {"plate_number", "京A1234'", "车牌号码格式不正确!"},
        {"driver_name", "<script>", "随车司机内容中包含以下字符 [" + std::string(Zentra::kBadChars) + "]"},
    };
    // Counts only accepted saves. A refused save adds nothing, so the next case can reuse the same
    // plate 闽D(10000+stored) and mobile without clashing.
    int stored = 0;
    for (const auto& c : cases) {
        Car car = validCar("闽D" + std::to_string(10000 + stored), "1360000000" + std::to_string(stored));
        car[c.field] = c.value;
        const Reply reply = client.post("/car/add", saveItems(account, car));
        if (!c.refusal.empty()) {
            EXPECT_EQ(reply.code(), "301") << c.field;
            // Only the first message for the field is compared.
            EXPECT_EQ(reply.body["error"]["validates"][c.field][0], c.refusal) << c.field;
            continue;
        }
        ASSERT_TRUE(reply.ok()) << c.field << ": " << reply.raw;
        const Json cars = listAll(client, account);
        // cars[0] is the vehicle just added, and its value must read back byte for byte.
        EXPECT_EQ(cars[0][c.field], c.value) << c.field;
        ++stored;
    }
    // SQLite's own check that the database is still intact after the hostile values.
    EXPECT_EQ(server().queryText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(listAll(client, account).size(), static_cast<std::size_t>(stored));
}

TEST_F(Api, DeleteRemovesOnlyTheNamedVehicleOfTheAccount) {
    const Account account = withCars("deletes", 2);
    const Account other = withCars("deletes-other", 0);
    // Another account naming the plate gets 302. The owner's delete succeeds, a repeat gets 302,
    // and only 苏E10001 remains.
    EXPECT_EQ(client.get("/car/delete", vehicleItems(other, "苏E10000")).code(), "302");
    ASSERT_TRUE(client.get("/car/delete", vehicleItems(account, "苏E10000")).ok());
    EXPECT_EQ(client.get("/car/delete", vehicleItems(account, "苏E10000")).code(), "302");
    const Json cars = listAll(client, account);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0]["plate_number"], "苏E10001");
}

TEST_F(Api, LocatingNeedsConsentAndChargesTwentyFen) {
    const Account account = withCars("locates", 2);
    const ParamList car = vehicleItems(account, "苏E10000");
    // Locating before consent gets 402, and consent for an unknown plate gets 302.
    EXPECT_EQ(client.get("/car/locate", car).code(), "402");
    EXPECT_EQ(client.get("/car/open_locate", vehicleItems(account, "苏E19999")).code(), "302");
    ASSERT_TRUE(client.get("/car/open_locate", car).ok());
    // The consent request is texted to the vehicle's mobile.
    EXPECT_NE(server().lastTextTo("13700000000").find("同意请回复Y"), std::string::npos);

    const Reply located = client.get("/car/locate", car);
    ASSERT_TRUE(located.ok()) << located.raw;
    const std::string place = located.body["result"]["location"];
    EXPECT_FALSE(place.empty());
    // One locate takes 0.20 from the starting 5.0, leaving 4.8.
    EXPECT_DOUBLE_EQ(balance("locates"), 4.8);
    // Index 1 is 苏E10000, the older of the two vehicles.
    const Json listed = listAll(client, account)[1];
    EXPECT_EQ(listed["location"], place);
    EXPECT_EQ(listed["locate_status"], "1");
    EXPECT_TRUE(Halvek::Server::ParseLocalTimestamp(listed["located_time"].get<std::string>()));

    // Below 0.20 nothing is charged and nothing is recorded.
    server().execute("UPDATE accounts SET balance_fen = 19 WHERE login_name = 'locates'");
    EXPECT_EQ(client.get("/car/locate", car).code(), "401");
    EXPECT_DOUBLE_EQ(balance("locates"), 0.19);
    EXPECT_EQ(server().queryText("SELECT count(*) FROM track_points t JOIN vehicles v ON v.id = t.vehicle_id "
                                 "WHERE v.plate_number = '苏E10000' AND v.locate_number = '13700000000'"),
              "1");

    // A new on-board number has not consented yet.
    server().execute("UPDATE accounts SET balance_fen = 500 WHERE login_name = 'locates'");
    // Changing the on-board mobile to 13711112222 makes locating fail with 402 again, even though
    // the plate kept its earlier consent.
    Car changed = validCar("苏E10000", "13711112222");
    ASSERT_TRUE(client.post("/car/edit", saveItems(account, changed)).ok());
    EXPECT_EQ(client.get("/car/locate", car).code(), "402");
}

// The log tells what happened to each request and nothing a reader could
// use to act as the user: no password, token or sign-up code.
TEST_F(Api, TheLogHasOneLinePerRequestAndNoSecrets) {
    const Account account = withCars("log-user", 1);
    // The sign-up code that went to the account's contact mobile.
    const std::string code = codeSentTo(server(), account.contact);
    const ParamList car = vehicleItems(account, "苏E10000");
    ASSERT_TRUE(client.get("/car/open_locate", car).ok());
    ASSERT_TRUE(client.get("/car/locate", car).ok());
    // A decoded terminal escape in a path would reach whoever reads the log.
    EXPECT_EQ(client.getRaw("/car/x%1B%5B2J%08y", "").status, 404);

    const std::string log = server().log();
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find(account.token), std::string::npos);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(log.find(code), std::string::npos);
    EXPECT_EQ(log.find(account.contact), std::string::npos) << "mobiles are masked";

    // A request line is a local timestamp, "api", the method, the path, an outcome word and a
    // duration with two decimals in milliseconds.
    const std::regex requestLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d api (GET|POST) (\S+) (\S+) \d+\.\d\dms)");
    std::map<std::string, std::set<std::string>> outcomes;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("/car/x?[2J?y 100"), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, requestLine))
            outcomes[m[2]].insert(m[3]);
    }
    // Each of these paths logged at least one request with the outcome "ok".
    for (const char* path :
         {"/user/verify", "/user/captcha", "/user/register", "/car/add", "/car/open_locate", "/car/locate"})
        EXPECT_TRUE(outcomes[path].count("ok")) << path;
}

TEST(ApiSeed, DemoFleetIsPagedByNinetyNine) {
    // A server of its own, seeded with 250 demo vehicles under the demo account, which starts with
    // a balance of 100.0.
    ServerProcess server({"--seed-demo", "250"});
    ApiClient client(server.apiPort());
    const Reply login = client.get("/user/verify", {"verify_for=user", "login_name=demo", "password=demo123"});
    ASSERT_TRUE(login.ok());
    EXPECT_DOUBLE_EQ(login.body["result"]["account_balance"].get<double>(), 100.0);
    // An Account holding only the token and the contact number; head() supplies those two items.
    const Account demo{login.body["result"]["token"], login.body["result"]["register_contact_number"]};

    auto page = [&](const std::string& no, const std::string& size) {
        ParamList items = demo.head();
        items.push_back("page_no=" + no);
        items.push_back("page_size=" + size);
        return client.get("/car/list", items);
    };
    const struct {
        const char* no;
        const char* size;
        int count; // -1: refused
    } cases[] = {{"1", "99", 99},  {"2", "99", 99}, {"3", "99", 52}, {"4", "99", 0},
                 {"1", "100", -1}, {"0", "99", -1}, {"x", "99", -1}, {"1", "10", 10}};
    std::set<std::string> plates;
    for (const auto& c : cases) {
        const Reply reply = page(c.no, c.size);
        if (c.count < 0) {
            EXPECT_EQ(reply.code(), "105") << c.no << "/" << c.size;
            continue;
        }
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply.body["result"]["total_results"], 250);
        EXPECT_EQ(reply.body["result"]["car_lists"].size(), static_cast<std::size_t>(c.count)) << c.no;
        // Plates are collected only from the size-99 pages, so 250 distinct plates proves pages 1
        // to 3 neither overlap nor skip.
        if (std::string(c.size) == "99") {
            for (const Json& car : reply.body["result"]["car_lists"])
                plates.insert(car["plate_number"].get<std::string>());
        }
    }
    EXPECT_EQ(plates.size(), 250u) << "pages neither overlap nor skip";
}

} // namespace
