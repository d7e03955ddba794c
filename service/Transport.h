#pragma once

#include "service/Signing.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The HTTP exchange with the service: one libcurl handle for the whole run,
// GET over HTTP/1.1 and form POST over HTTP/1.0, cookies kept in memory,
// redirects never followed. A failed exchange is an empty optional; the
// operations turn it into NetworkFailure.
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

class HttpClient {
public:
    // Created by the first request, kept until the process ends.
    static HttpClient& instance();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::optional<std::string> get(const std::string& url);
    std::optional<std::string> post(const std::string& url, const std::string& formBody);

    void setLimits(const TransportLimits& limits) { m_limits = limits; }
    const TransportLimits& limits() const { return m_limits; }

private:
    HttpClient();
    std::optional<std::string> perform(const std::string& url, const std::string* formBody);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    TransportLimits m_limits;
};

// GET BuildApiUrl(path, items); the reply body, or nullopt when the exchange
// failed (no connection, broken transfer, status outside 200-299, too large).
std::optional<std::string> ApiGet(std::string_view path, const ParamList& items);

// POST "key=58392&parameters=P&sign=S" to ApiBaseUrl() + path.
std::optional<std::string> ApiPost(std::string_view path, const ParamList& items);

} // namespace Halvek
