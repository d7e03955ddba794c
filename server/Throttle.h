// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Counts attempts per key (a login name, a source address) within a sliding
// window, so that passwords and sign-up codes cannot be guessed, nor tokens
// and text messages asked for, at the speed of the network. An attempt is
// counted before its work is done, so attempts sent at once cannot all slip
// under the limit; one that turns out not to count is given back. Kept in
// memory: a restart forgets it, which costs an attacker a restart of the
// service they cannot cause.
namespace Halvek::Server {

class Throttle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        int limit = 5;                                    // attempts a key may have counted within `window`
        std::chrono::milliseconds window{10 * 60 * 1000}; // how long an attempt counts
        // For turn(): past the limit each attempt begins this long after the
        // one before, twice as long for each attempt more, up to maxPause;
        // one that would wait longer than maxWait is not given a turn.
        std::chrono::milliseconds pause{500};
        std::chrono::milliseconds maxPause{8000};
        std::chrono::milliseconds maxWait{10000};
    };

    explicit Throttle(Rules rules) : m_rules(rules) {}

    // Counts an attempt for the key, unless `limit` are counted within the
    // window already: then nothing is counted and the answer is how long
    // until the oldest leaves it.
    std::optional<Clock::duration> take(const std::string& key, Clock::time_point now = Clock::now());
    // Uncounts the attempt take() counted at `at`.
    void giveBack(const std::string& key, Clock::time_point at);
    // Counts an attempt whatever the count.
    void count(const std::string& key, Clock::time_point now = Clock::now());
    // When the key's next attempt may begin, which slows a key down instead
    // of refusing it: at once below the limit, past it a growing pause after
    // the attempt before. Nothing, and no turn taken, when that is further
    // away than maxWait.
    std::optional<Clock::time_point> turn(const std::string& key, Clock::time_point now = Clock::now());

    const Rules& rules() const { return m_rules; }

private:
    struct Entry {
        std::deque<Clock::time_point> attempts; // oldest first
        Clock::time_point lastTurn{};
    };
    // The key's entry with the attempts that left the window dropped.
    Entry& entry(const std::string& key, Clock::time_point now);
    // Drops keys with nothing in the window and no turn ahead, so that a
    // flood of made-up names cannot fill the memory.
    void prune(Clock::time_point now);

    Rules m_rules;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::size_t m_pruneAt = 1024;
};

} // namespace Halvek::Server
