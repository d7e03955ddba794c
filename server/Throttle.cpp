// SPDX-License-Identifier: Apache-2.0
#include "server/Throttle.h"

#include <algorithm>

namespace Halvek::Server {

// operator[] creates the entry for a new key. When pruning runs, 1024 entries pruned to 600 set
// the next prune at 1200, while 100 left set it back to 1024. Expired attempts come off the front
// because every insert keeps the deque sorted.
Throttle::Entry& Throttle::entry(const std::string& key, Clock::time_point now) {
    if (m_entries.size() >= m_pruneAt) {
        prune(now);
        // Grows with the keys that stay, so pruning costs little per attempt.
        m_pruneAt = std::max<std::size_t>(1024, 2 * m_entries.size());
    }
    Entry& entry = m_entries[key];
    while (!entry.attempts.empty() && now - entry.attempts.front() >= m_rules.window)
        entry.attempts.pop_front();
    return entry;
}

std::optional<Throttle::Clock::duration> Throttle::take(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Entry& e = entry(key, now);
    if (static_cast<int>(e.attempts.size()) >= m_rules.limit)
        return e.attempts.front() + m_rules.window - now;
    e.attempts.insert(std::upper_bound(e.attempts.begin(), e.attempts.end(), now), now);
    return std::nullopt;
}

// This removes the newest attempt equal to `at`, so the caller must pass the very time point it
// gave take(). Nothing happens if the key was pruned or the attempt already left the window.
void Throttle::giveBack(const std::string& key, Clock::time_point at) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    std::deque<Clock::time_point>& attempts = it->second.attempts;
    const auto found = std::find(attempts.rbegin(), attempts.rend(), at);
    if (found != attempts.rend())
        attempts.erase(std::next(found).base());
}

void Throttle::count(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Entry& e = entry(key, now);
    e.attempts.insert(std::upper_bound(e.attempts.begin(), e.attempts.end(), now), now);
}

std::optional<Throttle::Clock::time_point> Throttle::turn(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Entry& e = entry(key, now);
    // With the default rules, 5 counted attempts wait 500 ms after the last turn, 7 wait 2 s and 9
    // or more wait 8 s. The shift is capped at 20.
    const int over = static_cast<int>(e.attempts.size()) - m_rules.limit;
    Clock::time_point start = now;
    if (over >= 0) {
        const Clock::duration pause =
            std::min<Clock::duration>(m_rules.pause * (1LL << std::min(over, 20)), m_rules.maxPause);
        start = std::max(now, e.lastTurn + pause);
        if (start - now > m_rules.maxWait)
            return std::nullopt;
    }
    // Turns handed out in the future push lastTurn ahead, so concurrent callers queue one pause
    // apart and prune() keeps the key. A refused turn leaves lastTurn untouched.
    e.lastTurn = std::max(e.lastTurn, start);
    return start;
}

void Throttle::prune(Clock::time_point now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Entry& entry = it->second;
        const bool recent = !entry.attempts.empty() && now - entry.attempts.back() < m_rules.window;
        if (!recent && entry.lastTurn <= now)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace Halvek::Server
