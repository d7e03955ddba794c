// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/ApiUrl.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The HTTP exchange with the service: one client for the whole run, GET over
// HTTP/1.1 and form POST over HTTP/1.0, cookies kept in memory and shared by
// every connection, redirects never followed. A failed exchange is an empty
// optional; the operations turn it into NetworkFailure.
//
// Requests run one batch at a time on the thread that asks for them (the
// windows run them off their own thread); only cancel() may be called from
// another thread while a batch runs.
namespace Halvek {

struct TransportLimits {
    // A connection attempt gives up after this long.
    std::chrono::milliseconds connectTimeout{15000};
    // A reply that delivers less than one byte per second for this long is
    // abandoned, so a server that accepts and never answers cannot freeze the
    // program; a reply that keeps arriving is never cut off by time.
    std::chrono::seconds stallTimeout{120};
    // Far above any real reply (a page of 99 vehicles is about 50 KB).
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
};

// One request of a batch: a GET of url, or a form POST of formBody to it.
struct Exchange {
    std::string url;
    std::optional<std::string> formBody;
};

class HttpClient {
public:
    // Created by the first request, kept until the process ends.
    static HttpClient& instance();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::optional<std::string> get(const std::string& url);
    std::optional<std::string> post(const std::string& url, const std::string& formBody);

    // Builds exchange `index` of a batch.
    using MakeExchange = std::function<Exchange(std::size_t index)>;
    // Receives the reply body of exchange `index`, or nullopt when it failed;
    // false stops the batch: exchanges under way are abandoned and no more
    // are started.
    using Finished = std::function<bool(std::size_t index, std::optional<std::string> body)>;

    // Runs `count` exchanges over up to `parallel` connections, starting them
    // in index order, and never one whose index is `window` or more past the
    // lowest unfinished one (so a slow exchange cannot make the finished ones
    // after it pile up). `finished` runs on this thread, in the order the
    // exchanges end. A cancelled batch reports its unfinished exchanges as
    // failed, in index order. `sendMore`, when given, is asked before each
    // exchange starts: false starts no more of them, and the ones under way
    // run to their answers (the ones never started are not reported).
    void perform(std::size_t count, int parallel, std::size_t window, const MakeExchange& make,
                 const Finished& finished, const std::function<bool()>& sendMore = {});

    void setLimits(const TransportLimits& limits) { m_limits = limits; }
    const TransportLimits& limits() const { return m_limits; }

    // Any thread: ends the exchanges under way at once and fails every later
    // one at once, until allow().
    void cancel();
    // Any thread: starts no further exchange of the batch under way, nor of
    // any later one, until allow(); the exchanges already sent run to their
    // answers. For requests that change something: once a request has left,
    // only its answer says what the service did.
    void stopSending();
    void allow();
    bool cancelled() const { return m_cancelled.load(); }
    bool sendingStopped() const { return m_stopSending.load(); }

    // Empties the cookie jar every connection shares (a log out), so nothing
    // the service set for one account goes out with the next one's requests.
    void forgetCookies();

private:
    HttpClient();

    struct Handles;
    std::unique_ptr<Handles> m_handles;
    TransportLimits m_limits;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_stopSending{false};
};

// GET BuildApiUrl(path, items); the reply body, or nullopt when the exchange
// failed (no connection, broken transfer, status outside 200-299, too large).
std::optional<std::string> ApiGet(std::string_view path, const ParamList& items);

// POST "key=58392&parameters=P&sign=S" to ApiBaseUrl() + path.
std::optional<std::string> ApiPost(std::string_view path, const ParamList& items);
// The same POST as one exchange of a batch (HttpClient::perform).
Exchange PostExchange(std::string_view path, const ParamList& items);

} // namespace Halvek
