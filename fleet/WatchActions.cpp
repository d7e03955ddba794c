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
#include "watch/AccountLog.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

TWatchActions::TWatchActions(TFormMain* form)
    : QObject(form), m_form(form), m_store(form->fleet().store()), m_timer(new QTimer(this)) {
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        runIfDue();
        showStatus();
    });
    m_timer->start();
    m_storeListener = m_store.listen([this] {
        noticeOutsideFlow();
        noticeUnrecorded(m_locations != nullptr ? m_locations->takeUnrecorded() : 0);
    });
}

TWatchActions::~TWatchActions() {
    m_store.unlisten(m_storeListener);
}

void TWatchActions::noticeOutsideFlow() {
    Zentra::Watch::TLocationLog* log = m_locations != nullptr ? m_locations->log() : nullptr;
    if (log == nullptr) {
        m_noticedLog = nullptr;
        return;
    }
    Zentra::Watch::TLogFilter filter;
    filter.outsideFlowOnly = true;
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

void TWatchActions::noticeUnrecorded(std::size_t lost) {
    if (lost == 0) {
        return;
    }
    const Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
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
    TFormWatch window(*m_locations->scheduler(), m_form->SelectedPlates(), m_form);
    // Saved again (the log took the settings) or turned off: no longer
    // paused.
    if (window.exec() == mrOk) {
        m_paused = false;
    }
    showStatus();
}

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
        noticeUnrecorded(run.entries.size());
    }
    showStatus();
    return !run.busy;
}

void TWatchActions::showStatus() {
    const Zentra::Watch::TWatchScheduler* scheduler = m_locations != nullptr ? m_locations->scheduler() : nullptr;
    QString text = scheduler != nullptr ? ToQ(scheduler->statusText()) : QString();
    if (m_paused && !text.isEmpty()) {
        text = u"定时定位已暂停: 定位记录无法写入"_s;
    }
    m_form->status()->setText(FleetPanel::watch, text);
}
