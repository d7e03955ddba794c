#include "server/Throttle.h"

#include <algorithm>

namespace Halvek::Server {

bool Throttle::locked(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    return it != m_entries.end() && now < it->second.lockedUntil;
}

void Throttle::failed(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= m_pruneAt) {
        prune(now);
        // Grows with the keys that stay, so pruning costs little per failure.
        m_pruneAt = std::max<std::size_t>(1024, 2 * m_entries.size());
    }
    Entry& entry = m_entries[key];
    while (!entry.failures.empty() && now - entry.failures.front() >= m_rules.window)
        entry.failures.pop_front();
    entry.failures.push_back(now);
    if (static_cast<int>(entry.failures.size()) >= m_rules.failures) {
        entry.lockedUntil = now + m_rules.lockout;
        entry.failures.clear();
    }
}

void Throttle::forget(const std::string& key) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.lockedUntil <= Clock::now())
        m_entries.erase(it);
}

void Throttle::prune(Clock::time_point now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Entry& entry = it->second;
        const bool recent = !entry.failures.empty() && now - entry.failures.back() < m_rules.window;
        if (!recent && now >= entry.lockedUntil)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace Halvek::Server
