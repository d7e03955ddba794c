// SPDX-License-Identifier: Apache-2.0
#include "fleet/WatchActions.h"

#include "fleet/FleetStatus.h"
#include "fleet/FormLocateLog.h"
#include "fleet/FormMain.h"
#include "fleet/FormWatch.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetStore.h"
#include "service/QuickFilters.h"
#include "watch/AccountLog.h"
#include "watch/Alerts.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// A timer tick, every kTickMs, first tries the scheduled run, then refreshes the status panel so
// it reflects that run, then checks for watched vehicles gone unlocated; a store change checks the
// log for new outside-flow places and for locates that were charged but not recorded.
TWatchActions::TWatchActions(TFormMain* form)
    : QObject(form), m_form(form), m_store(form->fleet().store()), m_timer(new QTimer(this)) {
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        runIfDue();
        showStatus();
        noticeNotLocated();
    });
    m_timer->start();
    // The listener handle is kept so the destructor can unlisten; otherwise the store could call
    // the lambda after this object is gone.
    m_storeListener = m_store.listen([this] {
        noticeOutsideFlow();
        noticeUnrecorded(m_locations != nullptr ? m_locations->takeUnrecorded() : 0);
    });
}

TWatchActions::~TWatchActions() {
    m_store.unlisten(m_storeListener);
}

// The first time a log is seen, or when it changes, only its newest id is taken as the mark, so
// entries already in it are never announced; later calls emit just the entries above the mark.
void TWatchActions::noticeOutsideFlow() {
    Zentra::Watch::TLocationLog* log = m_locations != nullptr ? m_locations->log() : nullptr;
    if (log == nullptr) {
        m_noticedLog = nullptr;
        return;
    }
    Zentra::Watch::TLogFilter filter;
    filter.outsideFlowOnly = true;
    // Only the 20 newest outside-flow entries are looked at on each change.
    filter.limit = 20;
    const std::vector<Zentra::Watch::TLogEntry> newest = log->query(filter);
    const long long newestId = newest.empty() ? 0 : static_cast<long long>(newest.front().id);
    if (m_noticedLog != log) {
        m_noticedLog = log;
        m_noticedId = newestId;
        return;
    }
    // Oldest first, as they happened.
    for (auto entry = newest.rbegin(); entry != newest.rend(); ++entry) {
        if (entry->id > m_noticedId) {
            emit outsideFlow(ToQ(entry->plate), ToQ(entry->place));
        }
    }
    m_noticedId = std::max(m_noticedId, newestId);
}

// A zero count does nothing; otherwise the status is redrawn before the box is queued.
void TWatchActions::noticeUnrecorded(std::size_t lost) {
    if (lost == 0) {
        return;
    }
    const Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
    // Locating is paused only while a watch is set, and the pause stays until editWatch saves.
    const bool watching = scheduler != nullptr && scheduler->settings().has_value();
    m_paused = m_paused || watching;
    showStatus();
    QString text =
        u"定位记录无法写入(磁盘已满或没有写入权限), 刚才的 %1 次定位已扣费, 但没有记入定位记录。"_s.arg(lost);
    if (watching) {
        text += u"\n为免超出每日预算, 定时定位已暂停; 腾出空间后在\"定时定位...\"中重新保存即可恢复。"_s;
    }
    // After the change that told of it has been painted, not inside it.
    QTimer::singleShot(0, this, [text] { ShowMsg(u"提示"_s, text); });
}

// Returns a title and a body. One plate goes into the title; with seven plates and 24 hours the
// title is "7 辆车超过24小时未定位" and the body names the first five, joined by "、", then " 等".
std::pair<QString, QString> TWatchActions::NotLocatedText(const QStringList& plates, int hours) {
    const QString overdue = u"超过%1小时未定位"_s.arg(hours);
    if (plates.size() == 1) {
        return {overdue + u": "_s + plates.front(), u"定时定位的车辆%1小时没有位置。"_s.arg(hours)};
    }
    constexpr qsizetype kNamed = 5;
    QString body = plates.mid(0, kNamed).join(u"、"_s);
    if (plates.size() > kNamed) {
        body += u" 等"_s;
    }
    return {u"%1 辆车"_s.arg(plates.size()) + overdue, body};
}

// With no watch set, the told-of plates and the first-seen time are dropped, so a watch set later
// starts afresh.
void TWatchActions::noticeNotLocated() {
    Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
    const std::optional<Zentra::Watch::TWatchSettings> settings =
        scheduler != nullptr ? scheduler->settings() : std::nullopt;
    if (!settings) {
        m_toldNotLocated.clear();
        m_watchSeenAt = 0;
        return;
    }
    const Zentra::Watch::TLocationLog& log = *m_locations->log();
    const std::int64_t now = log.now();
    // The first tick with a watch set fixes the time that never-located plates count from.
    if (m_watchSeenAt == 0) {
        m_watchSeenAt = now;
    }
    // The overdue check runs at most once every kNotLocatedCheckSeconds.
    if (now < m_nextNotLocatedCheck) {
        return;
    }
    m_nextNotLocatedCheck = now + kNotLocatedCheckSeconds;
    const std::vector<std::string> watched = Zentra::Watch::WatchedPlates(*settings, m_store);
    std::map<std::string, std::int64_t> last = log.lastLocated();
    for (const std::string& plate : watched) {
        // emplace keeps any time the log already has, so only plates with no located entry get
        // m_watchSeenAt.
        last.emplace(plate, m_watchSeenAt); // never located: since first seen watched
    }
    std::set<std::string> overdue;
    QStringList fresh;
    for (std::string& plate : Zentra::Watch::NotLocatedFor(watched, last, Halvek::kNotLocatedHours, now)) {
        if (!m_toldNotLocated.contains(plate)) {
            fresh << ToQ(plate);
        }
        overdue.insert(std::move(plate));
    }
    // One located again leaves the set, and is told of when overdue again.
    m_toldNotLocated = std::move(overdue);
    if (!fresh.isEmpty()) {
        emit notLocated(fresh, Halvek::kNotLocatedHours);
    }
}

// When false, the user has already been told, so callers just return.
bool TWatchActions::haveLog() {
    if (m_locations != nullptr && m_locations->log() != nullptr) {
        return true;
    }
    ShowMsg(u"提示"_s, u"定位记录无法打开, 请重新登录后再试。"_s);
    return false;
}

void TWatchActions::showVehicleLog(const std::string& plate) {
    if (!plate.empty() && haveLog()) {
        (new TFormLocateLog(*m_locations->log(), plate, m_form))->show();
    }
}

void TWatchActions::showLog() {
    if (haveLog()) {
        (new TFormLocateLog(*m_locations->log(), std::nullopt, m_form))->show();
    }
}

void TWatchActions::editWatch() {
    if (!haveLog() || m_locations->scheduler() == nullptr) {
        return;
    }
    // The window is modal and lives on the stack; the scheduler and the selected plates are passed
    // in.
    TFormWatch window(*m_locations->scheduler(), m_form->SelectedPlates(), m_form);
    // Saved again (the log took the settings) or turned off: no longer
    // paused.
    if (window.exec() == mrOk) {
        m_paused = false;
    }
    showStatus();
}

// Returns false when skipped or when the run reports busy, so a caller can tell a finished run
// from one that did not go.
bool TWatchActions::runIfDue() {
    Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
    // Never over the user's work: a box, an editor or another request.
    if (scheduler == nullptr || m_paused || !scheduler->due() || !m_form->isVisible() || RequestRunning() ||
        QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    const Halvek::TFleetOperations& fleet = m_form->fleet();
    Zentra::Watch::TWatchRun run;
    const Halvek::TBatchResult batch = RunRequestWithProgress(
        [&](RequestProgress& progress) {
            run = scheduler->run(fleet.session(), fleet.store(),
                                 [&progress](long long done, long long total) { progress.report(done, total); });
            return run.batch;
        },
        m_form, BatchText(Halvek::BatchAction::locate));
    // The vehicles take their places as a batch's do (and a place outside
    // its flow is told of, as after any locate).
    fleet.apply(Halvek::BatchAction::locate, batch);
    m_form->updateFleetFigures();
    if (run.notRecorded) {
        // Each entry of the run counts as one unrecorded locate.
        noticeUnrecorded(run.entries.size());
    }
    showStatus();
    return !run.busy;
}

void TWatchActions::showStatus() {
    const Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
    QString text = scheduler != nullptr ? ToQ(scheduler->statusText()) : QString();
    // While paused, the pause text replaces the scheduler's own text, but only when the scheduler
    // has text to show.
    if (m_paused && !text.isEmpty()) {
        text = u"定时定位已暂停: 定位记录无法写入"_s;
    }
    m_form->status()->setText(FleetPanel::watch, text);
}
