// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Signing.h"
#include "tests/support/ServerProcess.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

// A client of halvek-server for its tests: requests signed with the service
// library's own SignParams, sent with cpp-httplib so that every thread can
// have a client of its own.
namespace halvek::test {

using Json = nlohmann::ordered_json;
using Halvek::ParamList;

struct Reply {
    int status = 0;
    std::string raw;
    Json body; // null when the body was not JSON
    bool ok() const { return status == 200 && body.is_object() && body.value("success", false); }
    std::string code() const;
};

class ApiClient {
public:
    // `source`, when given, is the loopback address the client connects
    // from ("127.0.0.2"): the server counts logins and connections by it.
    explicit ApiClient(int port, const std::string& source = {});

    Reply get(const std::string& path, const ParamList& items);
    Reply post(const std::string& path, const ParamList& items);
    // The query string exactly as given, for requests no honest client sends.
    Reply getRaw(const std::string& path, const std::string& query);
    Reply postRaw(const std::string& path, const std::string& body);

private:
    httplib::Client m_client;
};

// A logged-in account.
struct Account {
    std::string token;
    std::string contact;
    ParamList head() const { return {"token=" + token, "register_contact_number=" + contact}; }
};

// Signs up a new account through captcha and register (reading the code from
// the server's outbox) and logs it in. `name` must be new on this server.
Account signUp(ApiClient& client, const zentra::test::ServerProcess& server, const std::string& name);
// The verification code in the newest text message to the mobile, or empty.
std::string codeSentTo(const zentra::test::ServerProcess& server, const std::string& mobile);
// Logs in; the token, or empty on failure.
std::string login(ApiClient& client, const std::string& name, const std::string& password);

// A vehicle as the 16 save fields, valid unless changed.
using Car = std::map<std::string, std::string>;
Car validCar(const std::string& plate, const std::string& mobile);
// The 18 items of /car/add and /car/edit in the client's order.
ParamList saveItems(const Account& account, const Car& car);
ParamList vehicleItems(const Account& account, const std::string& plate);

// A plate and a mobile of its own for vehicle `index` of client `client`, for
// tests where several clients add vehicles at once.
std::string plateOf(int client, int index);
std::string mobileOf(int client, int index);

// Every vehicle of the account, page by page, newest first.
Json listAll(ApiClient& client, const Account& account);

} // namespace halvek::test
