#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Counts failed attempts per key (a login name, a source address) and locks
// a key out for a while once it has failed too often, so that passwords and
// sign-up codes cannot be guessed at the speed of the network. Kept in
// memory: a restart forgets it, which costs an attacker a restart of the
// service they cannot cause.
namespace Halvek::Server {

class Throttle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        int failures = 5;                                  // this many within `window` lock the key
        std::chrono::seconds window{10 * 60};              // how far back failures count
        std::chrono::milliseconds lockout{10 * 60 * 1000}; // how long a locked key stays locked
    };

    explicit Throttle(Rules rules) : m_rules(rules) {}

    // True while the key is locked out.
    bool locked(const std::string& key, Clock::time_point now = Clock::now());
    // Counts a failure; the one that reaches the limit locks the key and
    // starts its count afresh for after the lockout.
    void failed(const std::string& key, Clock::time_point now = Clock::now());
    // Forgets the key's failures (a right password for that login name).
    void forget(const std::string& key);

private:
    struct Entry {
        std::deque<Clock::time_point> failures;
        Clock::time_point lockedUntil{};
    };
    // Drops keys that are neither locked nor have a failure in the window,
    // so a flood of made-up names cannot fill the memory.
    void prune(Clock::time_point now);

    Rules m_rules;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::size_t m_pruneAt = 1024;
};

} // namespace Halvek::Server
