// SPDX-License-Identifier: Apache-2.0
#include "service/Transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Halvek {
namespace {

// The reply body as it arrives, in pieces: one growing string would, on its
// last doubling before the cap, hold the old and the new buffer at once, and
// a hostile reply could make the client take far more than the cap.
struct SinkState {
    std::vector<std::string> pieces;
    std::size_t size = 0;
    std::size_t limit = 0;
    bool overflow = false;

    std::string take() {
        std::string body;
        body.reserve(size);
        for (const std::string& piece : pieces) {
            body += piece;
        }
        pieces.clear();
        return body;
    }
};

constexpr std::size_t kPieceBytes = 1 << 20;

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<SinkState*>(user);
    const std::size_t bytes = size * count;
    if (sink->size + bytes > sink->limit) {
        sink->overflow = true;
        return 0; // makes libcurl abort the transfer with CURLE_WRITE_ERROR
    }
    // An exception must not unwind through libcurl's C frames: running out
    // of memory here ends the transfer like any other write failure.
    try {
        if (sink->pieces.empty() || sink->pieces.back().size() + bytes > kPieceBytes) {
            sink->pieces.emplace_back().reserve(std::max(bytes, std::min(kPieceBytes, 2 * sink->size + bytes)));
        }
        sink->pieces.back().append(data, bytes);
        sink->size += bytes;
    } catch (const std::exception&) {
        sink->overflow = true;
        return 0;
    }
    return bytes;
}

} // namespace

// Every easy handle of the client: the few a batch uses at once, created on
// first use and kept, so their connections and settings carry over.
struct HttpClient::Handles {
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    curl_slist* formHeaders = nullptr;
    std::vector<CURL*> easy;

    CURL* easyAt(std::size_t slot) {
        while (easy.size() <= slot) {
            CURL* c = curl_easy_init();
            if (c == nullptr) {
                return nullptr;
            }
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_PROXY, "");      // never a proxy from the environment
            curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // in-memory cookie engine, nothing on disk
            curl_easy_setopt(c, CURLOPT_SHARE, share);   // one cookie jar for every connection
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Zentra/1.0");
            easy.push_back(c);
        }
        return easy[slot];
    }
};

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : m_handles(std::make_unique<Handles>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_handles->multi = curl_multi_init();
    m_handles->share = curl_share_init();
    // The handles of a batch all run on the batch's thread, so the shared
    // data needs no lock functions.
    curl_share_setopt(m_handles->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_handles->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_handles->formHeaders = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
}

HttpClient::~HttpClient() {
    for (CURL* c : m_handles->easy) {
        curl_easy_cleanup(c);
    }
    if (m_handles->multi != nullptr) {
        curl_multi_cleanup(m_handles->multi);
    }
    if (m_handles->share != nullptr) {
        curl_share_cleanup(m_handles->share);
    }
    curl_slist_free_all(m_handles->formHeaders);
}

void HttpClient::cancel() {
    m_cancelled = true;
    // Safe from any thread: makes the batch's wait for its sockets return.
    if (m_handles->multi != nullptr) {
        curl_multi_wakeup(m_handles->multi);
    }
}

void HttpClient::stopSending() {
    m_stopSending = true;
    if (m_handles->multi != nullptr) {
        curl_multi_wakeup(m_handles->multi);
    }
}

void HttpClient::forgetCookies() {
    // Through any handle: the jar is the shared one.
    if (CURL* c = m_handles->easyAt(0); c != nullptr) {
        curl_easy_setopt(c, CURLOPT_COOKIELIST, "ALL");
    }
}

void HttpClient::allow() {
    m_cancelled = false;
    m_stopSending = false;
}

std::optional<std::string> HttpClient::get(const std::string& url) {
    std::optional<std::string> reply;
    perform(
        1, 1, 1,
        [&](std::size_t) {
            return Exchange{url, std::nullopt};
        },
        [&](std::size_t, std::optional<std::string> body) {
            reply = std::move(body);
            return true;
        });
    return reply;
}

std::optional<std::string> HttpClient::post(const std::string& url, const std::string& formBody) {
    std::optional<std::string> reply;
    perform(
        1, 1, 1,
        [&](std::size_t) {
            return Exchange{url, formBody};
        },
        [&](std::size_t, std::optional<std::string> body) {
            reply = std::move(body);
            return true;
        });
    return reply;
}

namespace {

// One exchange under way on one easy handle.
struct Running {
    std::size_t index = 0;
    CURL* easy = nullptr;
    Exchange exchange;
    SinkState sink;
};

} // namespace

void HttpClient::perform(std::size_t count, int parallel, std::size_t window, const MakeExchange& make,
                         const Finished& finished, const std::function<bool()>& sendMore) {
    CURLM* multi = m_handles->multi;
    parallel = std::max(parallel, 1);
    window = std::max<std::size_t>(window, static_cast<std::size_t>(parallel));
    std::vector<std::unique_ptr<Running>> running;
    std::vector<CURL*> idle;
    std::size_t next = 0;
    bool stopped = false;

    auto release = [&](Running& run) {
        curl_multi_remove_handle(multi, run.easy);
        curl_easy_setopt(run.easy, CURLOPT_WRITEDATA, nullptr);
        idle.push_back(run.easy);
    };
    // Abandons what is under way; reports it as failed when asked to.
    auto abandon = [&](bool report) {
        std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
        auto left = std::move(running);
        running.clear();
        for (auto& run : left) {
            release(*run);
        }
        for (auto& run : left) {
            if (report && !stopped) {
                stopped = !finished(run->index, std::nullopt);
            }
        }
    };
    auto lowestOpen = [&] {
        std::size_t lowest = next;
        for (const auto& run : running) {
            lowest = std::min(lowest, run->index);
        }
        return lowest;
    };
    auto start = [&](std::size_t index) -> bool {
        CURL* c = nullptr;
        if (!idle.empty()) {
            c = idle.back();
            idle.pop_back();
        } else {
            c = m_handles->easyAt(running.size() + idle.size());
        }
        if (c == nullptr || multi == nullptr) {
            return false;
        }
        auto run = std::make_unique<Running>();
        run->index = index;
        run->easy = c;
        run->exchange = make(index);
        run->sink.limit = m_limits.maxBodyBytes;
        curl_easy_setopt(c, CURLOPT_URL, run->exchange.url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &run->sink);
        curl_easy_setopt(c, CURLOPT_PRIVATE, run.get());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeout.count()));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.stallTimeout.count()));
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_limits.maxBodyBytes));
        if (run->exchange.formBody) {
            const std::string& form = *run->exchange.formBody;
            curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_handles->formHeaders);
            // An HTTP/1.0 request was never promised a lasting connection: a
            // server may answer as if it kept it and close it right after,
            // and a request sent on it then fails while it is sent. So the
            // form goes over a connection of its own, closed after it, and
            // is never sent on one kept from an earlier request either.
            curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        } else {
            curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 0L);
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 0L);
        }
        if (curl_multi_add_handle(multi, c) != CURLM_OK) {
            idle.push_back(c);
            return false;
        }
        running.push_back(std::move(run));
        return true;
    };

    try {
        while (!stopped) {
            if (m_cancelled) {
                abandon(true);
                // What was never started fails too, in index order.
                while (!stopped && next < count) {
                    stopped = !finished(next++, std::nullopt);
                }
                break;
            }
            while (!stopped && !m_stopSending && next < count && running.size() < static_cast<std::size_t>(parallel) &&
                   next < lowestOpen() + window && (!sendMore || sendMore())) {
                const std::size_t index = next++;
                if (!start(index)) {
                    stopped = !finished(index, std::nullopt);
                }
            }
            if (running.empty()) {
                break;
            }
            if (m_cancelled) {
                continue; // what was just added is abandoned above, never sent
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            int queued = 0;
            bool anyDone = false;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                Running* done = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
                const CURLcode rc = message->data.result;
                long status = 0;
                curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
                const auto it =
                    std::find_if(running.begin(), running.end(), [done](const auto& run) { return run.get() == done; });
                if (it == running.end()) {
                    continue;
                }
                std::unique_ptr<Running> run = std::move(*it);
                running.erase(it);
                anyDone = true;
                release(*run);
                std::optional<std::string> body;
                if (rc == CURLE_OK && !run->sink.overflow && status >= 200 && status <= 299) {
                    body = run->sink.take();
                }
                if (!stopped) {
                    stopped = !finished(run->index, std::move(body));
                }
            }
            if (stopped) {
                abandon(false);
                break;
            }
            // After a finished exchange, start the next one before waiting.
            if (!anyDone && !running.empty() && !m_cancelled) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
    } catch (...) {
        stopped = true;
        abandon(false);
        throw;
    }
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

Exchange PostExchange(std::string_view path, const ParamList& items) {
    const ParamList signedItems = SignParams(items);
    std::string url = ApiBaseUrl();
    url.append(path);
    return Exchange{std::move(url), signedItems[0] + "&" + signedItems[1] + "&" + signedItems[2]};
}

std::optional<std::string> ApiPost(std::string_view path, const ParamList& items) {
    try {
        const Exchange exchange = PostExchange(path, items);
        return HttpClient::instance().post(exchange.url, *exchange.formBody);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace Halvek
