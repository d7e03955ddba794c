// SPDX-License-Identifier: Apache-2.0
#include "watch/AccountLog.h"

namespace Zentra::Watch {

// Closing first means a second open never leaves the fleet recording into a previous account's
// log.
bool TAccountLog::open(std::string& error) {
    close();
    const std::optional<Halvek::TCompany> account = m_fleet.session().account();
    if (!account) {
        error = "没有登录";
        return false;
    }
    m_log = TLocationLog::OpenFor(account->login_name, error, m_clock);
    if (!m_log) {
        return false;
    }
    // The recorder and the scheduler both refer to the log, so the log is made before them, and
    // the fleet is handed the recorder last.
    m_recorder.emplace(*m_log, m_fleet.store(), Source::single, Source::batch);
    m_scheduler.emplace(*m_log);
    m_fleet.setRecorder(&*m_recorder);
    return true;
}

void TAccountLog::close() {
    // The fleet is detached first, and the recorder and scheduler go before the log they refer to.
    m_fleet.setRecorder(nullptr);
    m_scheduler.reset();
    m_recorder.reset();
    m_log.reset();
}

} // namespace Zentra::Watch
