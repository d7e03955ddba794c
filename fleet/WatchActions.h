// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

class QTimer;
class TFormMain;

namespace Halvek {
class TFleetStore;
} // namespace Halvek

namespace Zentra::Watch {
class TAccountLog;
} // namespace Zentra::Watch

// The fleet window's side of the location log and the scheduled locates:
// a vehicle's 定位记录, the whole log, the settings of 定时定位, the status
// bar's line about it, and the runs themselves, made by a timer while the
// client is open. A run is made only while nothing else is going on (no box
// or other window waits for the user); a run that finds the previous one
// still going (here or in zentra-cli) skips.
class TWatchActions : public QObject {
    Q_OBJECT
public:
    explicit TWatchActions(TFormMain* form);
    ~TWatchActions() override;

    // The log of the account logged in (none: the items say there is no log).
    void setLocations(Zentra::Watch::TAccountLog* locations) {
        m_locations = locations;
        m_paused = false;
        m_toldNotLocated.clear();
        m_watchSeenAt = 0;
        m_nextNotLocatedCheck = 0;
    }

    void showVehicleLog(const std::string& plate);
    void showLog();
    void editWatch();
    // Runs the watch when it is due and the window is free; true when a
    // run was made.
    bool runIfDue();
    // The status bar's line: the next run and today's spend against the
    // budget; empty without a watch.
    void showStatus();

    // How often the timer looks whether a run is due.
    static constexpr int kTickMs = 30 * 1000;

    // Tells of the locates the log marked 偏离 since it last looked, from
    // any path (one vehicle, many, a run); called whenever the fleet
    // changes.
    void noticeOutsideFlow();
    // Tells the user when the log refused entries (`lost` of them): the
    // locates were charged but today's spend no longer counts them, so the
    // watch pauses until its settings are saved again.
    void noticeUnrecorded(std::size_t lost);
    // Tells of the watched vehicles that have gone kNotLocatedHours without
    // a position (by the log, whoever located them), each once until it is
    // located again. A vehicle never located counts from when this window
    // first saw it watched, so a new watch does not alarm at once. Looks at
    // most every kNotLocatedCheckSeconds: the log's view of the last
    // positions reads the whole log.
    void noticeNotLocated();
    static constexpr int kNotLocatedCheckSeconds = 10 * 60;
    // The notification's summary and body for vehicles newly overdue: one
    // named in the summary, several counted, the first few named.
    static std::pair<QString, QString> NotLocatedText(const QStringList& plates, int hours);
    bool paused() const { return m_paused; }

signals:
    // A located vehicle's place lies outside its expected flow.
    void outsideFlow(const QString& plate, const QString& place);
    // Watched vehicles newly overdue, in the watch's order.
    void notLocated(const QStringList& plates, int hours);

private:
    // The open log, or a box saying there is none.
    bool haveLog();

    TFormMain* m_form;
    // Held apart from the form: this object is the form's child, so it is
    // deleted after the form's own part is gone, while the store (the
    // application's) is still there to be left.
    Halvek::TFleetStore& m_store;
    Zentra::Watch::TAccountLog* m_locations = nullptr;
    QTimer* m_timer;
    int m_storeListener = -1;
    bool m_paused = false;
    // The overdue vehicles told of, when the watch was first seen, and when
    // to look again (the log's clock).
    std::set<std::string> m_toldNotLocated;
    std::int64_t m_watchSeenAt = 0;
    std::int64_t m_nextNotLocatedCheck = 0;
    // The log last looked at and its newest 偏离 entry then: a log just
    // opened tells nothing of what it held before.
    const void* m_noticedLog = nullptr;
    long long m_noticedId = 0;
};
