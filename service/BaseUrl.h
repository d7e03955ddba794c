// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Halvek {

// A service address: compiled in, overridable by an environment variable read
// on first use, and settable for the rest of the run (tests, tools).
class BaseUrl {
public:
    BaseUrl(const char* environmentVariable, const char* compiledDefault)
        : m_variable(environmentVariable), m_default(compiledDefault) {}

    const std::string& get() {
        if (!m_value) {
            const char* env = std::getenv(m_variable);
            m_value = normalised(env != nullptr && *env != '\0' ? env : m_default);
        }
        return *m_value;
    }
    void set(std::string url) { m_value = normalised(std::move(url)); }

private:
    // Paths are appended with their leading "/", so the base has none at the end.
    static std::string normalised(std::string url) {
        while (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        return url;
    }

    const char* m_variable;
    const char* m_default;
    std::optional<std::string> m_value;
};

} // namespace Halvek
