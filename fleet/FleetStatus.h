// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;
class TStatusBar;

namespace Halvek {
struct TCars;
struct TCompany;
class TFleetStore;
} // namespace Halvek

// The fleet window's status bar panels, in their order from the left.
enum class FleetPanel {
    total,       // "车辆总数:N", with "搜索到:M" while a search narrows the grid
    locatable,   // "开通定位车辆:N"
    pages,       // "总页数:N", in pages of the service's size
    currentPage, // "当前页:N", the page of the current row
    company,     // "企业:…"
    user,        // "当前用户:…"
    network,     // "网络:联机" / "网络:脱机"
    clock,       // the local time, every second
    balance,     // "余额:N.NN元"
    watch,       // "定时定位: 下次 14:00, 今日 1.20 / 10.00 元", empty without one
    contacts,    // the support contacts
};
inline constexpr int kFleetPanelCount = static_cast<int>(FleetPanel::contacts) + 1;

// What the fleet window's status bar says, each panel by name: the fleet's
// figures, the account, the network and the clock.
class TFleetStatus : public QObject {
    Q_OBJECT
public:
    explicit TFleetStatus(QWidget* parent);

    TStatusBar* bar() const { return m_bar; }
    QString text(FleetPanel panel) const;
    void setText(FleetPanel panel, const QString& text);

    // The whole fleet's figures; `found` is what a search lets through, or
    // negative without a search.
    void showFleet(const Halvek::TFleetStore& fleet, long long found);
    // The total alone, for a search that changes what shows, not the fleet.
    void showTotal(const Halvek::TCars* fleet, long long found);
    void showCurrentPage(int row);
    // Company, user and balance; all empty without an account.
    void showAccount(const std::optional<Halvek::TCompany>& account);
    // Reached the service or not, after a request; a cancel says nothing
    // about the network.
    void showNetwork(const Halvek::THalvekResult& outcome);
    void showClock();

    // "已收到 N / M 辆": how much of a fleet that did not load whole arrived,
    // in the status bar and in the export's question alike.
    static QString ReceivedText(const Halvek::TCars& fleet);

signals:
    // A click on the balance: read it afresh.
    void balanceClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TStatusBar* m_bar;
};
