// SPDX-License-Identifier: Apache-2.0
#include "tests/server/ApiClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <stdexcept>

namespace halvek::test {
namespace {

// Items are joined as given, with no escaping: {"a=1", "b=2"} gives "a=1&b=2", and an empty list
// gives an empty string, so each item must already be in its wire form.
std::string join(const ParamList& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : "&") + item;
    return out;
}

// When the request fails at the transport level, the reply keeps status 0, so ok() is false and
// code() is empty.
Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.raw = result->body;
    // Parsing with exceptions off gives a discarded value instead of throwing on a body that is
    // not JSON; that value is turned into null so that callers only ever see null or real JSON.
    reply.body = Json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded())
        reply.body = nullptr;
    return reply;
}

} // namespace

// Returns the server's error code, such as "201" or "103", or empty for a successful reply, a
// non-JSON body or a body without "error".
std::string Reply::code() const {
    if (!body.is_object() || !body.contains("error"))
        return {};
    return body["error"].value("code", "");
}

ApiClient::ApiClient(int port, const std::string& source) : m_client("127.0.0.1", port) {
    if (!source.empty()) {
        // The callback runs for each new socket before it connects, so binding there fixes the
        // source address; `source` is captured by value because the callback outlives the
        // constructor.
        m_client.set_socket_options([source](socket_t sock) {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            ::inet_pton(AF_INET, source.c_str(), &addr.sin_addr);
            ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        });
    }
    // Keep-alive lets a client's requests reuse one connection until the server closes it; a
    // closed one is opened again from the same source.
    m_client.set_keep_alive(true);
    // Headers and body go out in two writes; without this every POST waits
    // for a delayed acknowledgement.
    m_client.set_tcp_nodelay(true);
    m_client.set_read_timeout(30);
}

// Both get and post sign the items with SignParams before joining; get sends them as the query
// string, post as a form body.
Reply ApiClient::get(const std::string& path, const ParamList& items) {
    return getRaw(path, join(Halvek::SignParams(items)));
}

Reply ApiClient::post(const std::string& path, const ParamList& items) {
    return postRaw(path, join(Halvek::SignParams(items)));
}

Reply ApiClient::postRaw(const std::string& path, const std::string& body) {
    return toReply(m_client.Post(path, body, "application/x-www-form-urlencoded"));
}

Reply ApiClient::getRaw(const std::string& path, const std::string& query) {
    return toReply(m_client.Get(path + "?" + query));
}

std::string login(ApiClient& client, const std::string& name, const std::string& password) {
    const Reply reply = client.get("/user/verify", {"verify_for=user", "login_name=" + name, "password=" + password});
    return reply.ok() ? reply.body["result"].value("token", "") : std::string();
}

std::string codeSentTo(const zentra::test::ServerProcess& server, const std::string& mobile) {
    return server.lastCodeTo(mobile);
}

Account signUp(ApiClient& client, const zentra::test::ServerProcess& server, const std::string& name) {
    static std::atomic<int> serial{0};
    // The shared atomic counter gives every call in the process its own mobile, even from parallel
    // threads: the first is "13900001000", the next "13900001001".
    const std::string mobile = "1390000" + std::to_string(1000 + serial++);
    const Reply access = client.get("/user/verify", {"verify_for=access"});
    if (!access.ok())
        throw std::runtime_error("no access token");
    const std::string token = access.body["result"]["token"];
    if (!client.get("/user/captcha", {"token=" + token, "register_contact_number=" + mobile}).ok())
        throw std::runtime_error("no captcha");
    const std::string code = codeSentTo(server, mobile);
    if (code.empty())
        throw std::runtime_error("no code in the outbox");
    const Reply registered =
        client.post("/user/register", {"token=" + token, "username=" + name, "password=secret", "company=测试物流",
                                       "contact_number=" + mobile, "captcha=" + code});
    if (!registered.ok())
        throw std::runtime_error("register failed: " + registered.body.dump());
    // Logs in with the password just registered; the token is empty if that login fails.
    return {login(client, name, "secret"), mobile};
}

Car validCar(const std::string& plate, const std::string& mobile) {
    return {{"plate_number", plate},
            {"model_1", "CM1_02"},
            {"model_2", "CM2_04"},
            {"length", "9.6"},
            {"tonnage", "18"},
            {"driver_name", "王师傅"},
            {"locate_number", mobile},
            {"expected_flow", "330100"},
            {"driver_gender", "男"},
            {"driver_id_number", ""},
            {"model_3", ""},
            {"model_4", "CM4_01"},
            {"volume", ""},
            {"width", "2.4"},
            {"height", ""},
            {"description", ""}};
}

ParamList saveItems(const Account& account, const Car& car) {
    // The order is spelled out because a std::map would iterate alphabetically; car.at throws when
    // any of the 16 fields is missing from the car.
    static const char* const kOrder[] = {
        "plate_number",  "model_1",       "model_2",       "length",           "tonnage", "driver_name",
        "locate_number", "expected_flow", "driver_gender", "driver_id_number", "model_3", "model_4",
        "volume",        "width",         "height",        "description"};
    ParamList items = account.head();
    for (const char* name : kOrder)
        items.push_back(std::string(name) + "=" + car.at(name));
    return items;
}

ParamList vehicleItems(const Account& account, const std::string& plate) {
    ParamList items = account.head();
    items.push_back("plate_number=" + plate);
    return items;
}

Json listAll(ApiClient& client, const Account& account) {
    Json all = Json::array();
    // Pages are asked for from 1 until the collected count reaches total_results; an empty page
    // also ends the loop, so a total that never fills cannot loop forever.
    for (int page = 1;; ++page) {
        ParamList items = account.head();
        items.push_back("page_no=" + std::to_string(page));
        items.push_back("page_size=99");
        const Reply reply = client.get("/car/list", items);
        if (!reply.ok())
            throw std::runtime_error("list failed: " + reply.body.dump());
        for (const Json& car : reply.body["result"]["car_lists"])
            all.push_back(car);
        if (static_cast<std::int64_t>(all.size()) >= reply.body["result"]["total_results"].get<std::int64_t>() ||
            reply.body["result"]["car_lists"].empty())
            return all;
    }
}

std::string plateOf(int client, int index) {
    char text[16];
    // Client 2, index 7 gives "C00007", with the index taken modulo 100000, so indexes 7 and
    // 100007 share a plate.
    std::snprintf(text, sizeof text, "%c%05d", 'A' + client, index % 100000);
    return "鲁" + std::string(text);
}

std::string mobileOf(int client, int index) {
    char text[24];
    // Client 3, index 42 gives "15300000042", which is eleven digits while the client is one digit
    // and the index fits in eight.
    std::snprintf(text, sizeof text, "15%d%08d", client, index);
    return text;
}

} // namespace halvek::test
