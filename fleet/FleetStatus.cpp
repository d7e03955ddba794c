// SPDX-License-Identifier: Apache-2.0
#include "fleet/FleetStatus.h"

#include "fleet/StatusBar.h"
#include "frame/Contacts.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "protocol/Signing.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/FleetStore.h"

#include <QEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNamePanelWidth = 320;

int at(FleetPanel panel) {
    return static_cast<int>(panel);
}

// The panels' object names, in FleetPanel order, so a panel is found by what
// it shows rather than by its place in the bar.
QStringList panelNames() {
    const QStringList names{u"panel_total"_s,   u"panel_locatable"_s, u"panel_pages"_s,   u"panel_currentPage"_s,
                            u"panel_company"_s, u"panel_user"_s,      u"panel_network"_s, u"panel_clock"_s,
                            u"panel_balance"_s, u"panel_watch"_s,     u"panel_contacts"_s};
    Q_ASSERT(names.size() == kFleetPanelCount);
    return names;
}

long long heldCount(const Halvek::TCars* fleet) {
    return fleet != nullptr && fleet->cars ? static_cast<long long>(fleet->cars->size()) : 0;
}

} // namespace

TFleetStatus::TFleetStatus(QWidget* parent) : QObject(parent), m_bar(new TStatusBar(panelNames(), parent)) {
    m_bar->setObjectName(u"statusBar"_s);
    m_bar->setFont(Theme::DataFont(12));
    // The company and user names come from the service: a long one must not
    // push the clock and the support contacts out of the bar.
    m_bar->setPanelMaxWidth(at(FleetPanel::company), kNamePanelWidth);
    m_bar->setPanelMaxWidth(at(FleetPanel::user), kNamePanelWidth);
    // On a narrow screen the contacts go first, then the names, the pages
    // and the rest; the fleet total and the clock always stay.
    m_bar->setDropOrder({at(FleetPanel::contacts), at(FleetPanel::watch), at(FleetPanel::user), at(FleetPanel::company),
                         at(FleetPanel::pages), at(FleetPanel::locatable), at(FleetPanel::network),
                         at(FleetPanel::currentPage), at(FleetPanel::balance)});
    // The balance is read at login and follows every charge; a click reads
    // it from the service (a verification, so not on its own).
    QLabel* balance = m_bar->panel(at(FleetPanel::balance));
    balance->installEventFilter(this);
    balance->setCursor(Qt::PointingHandCursor);
    setText(FleetPanel::network, u"网络:联机"_s);
    setText(FleetPanel::contacts, SupportPhoneText() + u"  "_s + SupportChatText() + u"  "_s + DutyPhoneText());
}

QString TFleetStatus::text(FleetPanel panel) const {
    return m_bar->panelText(at(panel));
}

void TFleetStatus::setText(FleetPanel panel, const QString& text) {
    m_bar->setPanelText(at(panel), text);
}

QString TFleetStatus::ReceivedText(const Halvek::TCars& fleet) {
    return u"已收到 %1 / %2 辆"_s.arg(heldCount(&fleet)).arg(fleet.total_results);
}

void TFleetStatus::showTotal(const Halvek::TCars* fleet, long long found) {
    // A first load that ended early says how much of the fleet it holds.
    QString total = fleet != nullptr && fleet->partial ? ReceivedText(*fleet) : u"车辆总数:%1"_s.arg(heldCount(fleet));
    // While a search narrows the grid, how many it found stands beside the
    // whole.
    if (found >= 0) {
        total += u"  搜索到:%1"_s.arg(found);
    }
    setText(FleetPanel::total, total);
}

void TFleetStatus::showFleet(const Halvek::TFleetStore& fleet, long long found) {
    showTotal(fleet.cars(), found);
    setText(FleetPanel::locatable, u"开通定位车辆:%1"_s.arg(fleet.locatableCount()));
    const long long held = heldCount(fleet.cars());
    const long long pages = held <= 0 ? 1 : (held + Halvek::kPageSize - 1) / Halvek::kPageSize;
    setText(FleetPanel::pages, u"总页数:%1"_s.arg(pages));
}

void TFleetStatus::showCurrentPage(int row) {
    // The fleet is counted in pages of the service's size; the page shown is
    // the one holding the current row.
    setText(FleetPanel::currentPage, u"当前页:%1"_s.arg(std::max(0, row) / Halvek::kPageSize + 1));
}

void TFleetStatus::showAccount(const std::optional<Halvek::TCompany>& account) {
    setText(FleetPanel::company, account ? u"企业:"_s + ToQ(account->company_name) : QString());
    setText(FleetPanel::user, account ? u"当前用户:"_s + ToQ(account->login_name) : QString());
    setText(FleetPanel::balance, account ? u"余额:%1元"_s.arg(account->account_balance, 0, 'f', 2) : QString());
}

void TFleetStatus::showNetwork(const Halvek::THalvekResult& outcome) {
    if (!outcome.cancelled) {
        const bool online = outcome.success || outcome.code != Halvek::kNetworkFailureCode;
        setText(FleetPanel::network, online ? u"网络:联机"_s : u"网络:脱机"_s);
    }
}

bool TFleetStatus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        emit balanceClicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TFleetStatus::showClock() {
    setText(FleetPanel::clock, ToQ(Halvek::LocalTimestamp()));
}
