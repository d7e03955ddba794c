#include "service/Transport.h"

#include <curl/curl.h>

namespace Halvek {
namespace {

struct SinkState {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<SinkState*>(user);
    const std::size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->limit) {
        sink->overflow = true;
        return 0; // makes libcurl abort the transfer with CURLE_WRITE_ERROR
    }
    // An exception must not unwind through libcurl's C frames: running out
    // of memory here ends the transfer like any other write failure.
    try {
        sink->body.append(data, bytes);
    } catch (const std::exception&) {
        sink->overflow = true;
        return 0;
    }
    return bytes;
}

} // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    curl_slist* formHeaders = nullptr;
};

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : m_handle(std::make_unique<Handle>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_handle->curl = curl_easy_init();
    m_handle->formHeaders = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    if (CURL* c = m_handle->curl) {
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_PROXY, "");      // never a proxy from the environment
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // in-memory cookie engine, nothing on disk
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Zentra/1.0");
    }
}

HttpClient::~HttpClient() {
    if (m_handle->curl != nullptr) {
        curl_easy_cleanup(m_handle->curl);
    }
    curl_slist_free_all(m_handle->formHeaders);
}

std::optional<std::string> HttpClient::get(const std::string& url) {
    return perform(url, nullptr);
}

std::optional<std::string> HttpClient::post(const std::string& url, const std::string& formBody) {
    return perform(url, &formBody);
}

std::optional<std::string> HttpClient::perform(const std::string& url, const std::string* formBody) {
    CURL* c = m_handle->curl;
    if (c == nullptr) {
        return std::nullopt;
    }
    SinkState sink;
    sink.limit = m_limits.maxBodyBytes;

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.stallTimeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_limits.maxBodyBytes));
    if (formBody != nullptr) {
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, formBody->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_handle->formHeaders);
    } else {
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    }

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (rc != CURLE_OK || sink.overflow) {
        return std::nullopt;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        return std::nullopt;
    }
    return std::move(sink.body);
}

// Failures are values: whatever goes wrong while building, signing or
// sending a request (memory included) is a failed exchange.
std::optional<std::string> ApiGet(std::string_view path, const ParamList& items) {
    try {
        return HttpClient::instance().get(BuildApiUrl(path, items));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> ApiPost(std::string_view path, const ParamList& items) {
    try {
        const ParamList signedItems = SignParams(items);
        const std::string body = signedItems[0] + "&" + signedItems[1] + "&" + signedItems[2];
        std::string url = ApiBaseUrl();
        url.append(path);
        return HttpClient::instance().post(url, body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace Halvek
