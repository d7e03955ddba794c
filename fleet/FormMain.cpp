// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormMain.h"

#include "fleet/ExchangeActions.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/GridPager.h"
#include "fleet/GridSorting.h"
#include "fleet/GridView.h"
#include "fleet/SearchStrip.h"
#include "fleet/StatusBar.h"
#include "fleet/VehicleActions.h"
#include "fleet/WatchActions.h"
#include "frame/FormMsg.h"
#include "frame/Jpeg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "service/Company.h"
#include "service/FleetOperations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kEdge{0xD2, 0xAE, 0x95};

} // namespace

TFormMain::TFormMain(const Halvek::TFleetOperations& fleet, QWidget* parent) : TFormBase(parent), m_fleet(fleet) {
    setObjectName(u"FormMain"_s);
    setWindowTitle(u"Zentra - 物流行业位置服务领导者"_s);
    resize(1259, 783);
    buildLayout();
    m_actions = new TVehicleActions(this);
    m_exchange = new TExchangeActions(this);
    m_watch = new TWatchActions(this);
    FormCreate();
    HideBorders();
    CompactCaption();

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, m_status, &TFleetStatus::showClock);
    connect(m_status, &TFleetStatus::balanceClicked, this, &TFormMain::readBalance);
    m_clock->start();
}

TFormMain::~TFormMain() = default;

void TFormMain::setSearchAids(TFormCarType* carType, TFormKey* key) {
    m_search->setAids(carType, key);
}

void TFormMain::btn_searchClick() {
    m_search->btn_searchClick();
}

void TFormMain::buildLayout() {
    auto* root = Theme::MakePanel(this, Theme::kPanel);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildMenuStrip(root));

    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    auto* leftEdge = Theme::MakePanel(root, kEdge);
    leftEdge->setFixedWidth(11);
    auto* rightEdge = Theme::MakePanel(root, kEdge);
    rightEdge->setFixedWidth(11);

    auto* content = Theme::MakePanel(root, Theme::kPanel);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildTabStrip(content));

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    buildGrid(content);
    column->addWidget(m_grid, 1);
    m_search = new TSearchStrip(m_model, m_grid, content);
    // A search changes what shows, not the fleet: the count alone, with no
    // walk over the whole fleet on every key.
    connect(m_search, &TSearchStrip::searched, this, &TFormMain::showShownCount);
    // A refill comes in stored order: the sort the header's arrow shows is
    // put back, so the arrow never lies.
    connect(m_search, &TSearchStrip::searched, m_sorting, &TGridSorting::sortAgain);
    column->addWidget(m_search);
    column->addWidget(buildButtons(content));

    auto* statusStrip = Theme::MakePanel(content, Theme::kPanel);
    statusStrip->setFixedHeight(26);
    auto* statusLayout = new QHBoxLayout(statusStrip);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_status = new TFleetStatus(statusStrip);
    statusLayout->addWidget(m_status->bar());
    column->addWidget(statusStrip);
    row->addLayout(column, 1);

    middle->addWidget(leftEdge);
    middle->addWidget(content, 1);
    middle->addWidget(rightEdge);
    outer->addLayout(middle, 1);

    auto* bottomEdge = Theme::MakePanel(root, QColor(0xF3, 0xEB, 0xDD));
    bottomEdge->setFixedHeight(10);
    outer->addWidget(bottomEdge);
    setContent(root);
}

QWidget* TFormMain::buildMenuStrip(QWidget* parent) {
    auto* strip = Theme::MakePanel(parent, Theme::kCaption);
    strip->setFixedHeight(34);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 3, 8, 0);
    m_menuBar = new QMenuBar(strip);
    m_menuBar->setFont(Theme::SongFont(14));
    m_menuBar->setStyleSheet(u"QMenuBar { background: transparent; color: white; }"
                             u"QMenuBar::item:selected { background: #F58A4B; }"_s);
    QMenu* settings = m_menuBar->addMenu(u"系统设置"_s);
    settings->addAction(u"导出车队..."_s, this, [this] { m_exchange->exportFleetClick(); });
    settings->addAction(u"导入车辆..."_s, this, [this] { m_exchange->importCarsClick(); });
    settings->addSeparator();
    settings->addAction(u"定位记录..."_s, this, [this] { m_watch->showLog(); });
    settings->addAction(u"定时定位..."_s, this, [this] { m_watch->editWatch(); });
    settings->addSeparator();
    // F1 is the whole program's key for the manual (the menu only shows it).
    settings->addAction(u"帮助\tF1"_s, this, &TFormMain::helpRequested);
    settings->addSeparator();
    settings->addAction(u"退出登录"_s, this, &TFormMain::logoutClick);
    settings->addAction(u"退出系统"_s, this, &TFormMain::Img_closeClick);
    layout->addWidget(m_menuBar);
    layout->addStretch(1);
    return strip;
}

QWidget* TFormMain::buildTabStrip(QWidget* parent) {
    auto* strip = Theme::MakePanel(parent, Theme::kPanel);
    strip->setFixedWidth(31);
    auto* corner = Theme::MakePanel(strip, QColor(0xDD, 0x54, 0x1F));
    corner->setGeometry(0, 0, 30, 30);
    const auto tab = [this, strip](const QString& picture, int top) {
        auto* label = new QLabel(strip);
        label->setPixmap(QPixmap::fromImage(LoadJpegResource(picture)));
        label->setGeometry(0, top, 29, 85);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        return label;
    };
    i_car = tab(u"tab_cars_on"_s, 40);
    i_halvek = tab(u"tab_portal_off"_s, 126);
    return strip;
}

void TFormMain::buildGrid(QWidget* parent) {
    m_model = new TFleetGridModel(m_fleet.store(), this);
    const TFleetGridView view = MakeFleetGridView(m_model, parent);
    m_grid = view.grid;
    m_sorting = new TGridSorting(m_grid, view.header, m_model, this);
    m_sorting->fitColumns();
    m_pager = new TGridPager(m_grid, this);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormMain::showCurrentPage);
}

QWidget* TFormMain::buildButtons(QWidget* parent) {
    m_pageButtons = Theme::MakePanel(parent, Theme::kPanel);
    m_pageButtons->setFixedHeight(33);
    auto* layout = new QHBoxLayout(m_pageButtons);
    layout->setContentsMargins(0, 6, 8, 6);
    layout->setSpacing(6);
    layout->addStretch(1);
    const auto tool = [this, layout](const QString& caption, int width, const QString& name) {
        QPushButton* button = Theme::MakeToolButton(caption, width, m_pageButtons);
        button->setObjectName(name);
        layout->addWidget(button);
        return button;
    };
    TFleetButtons& b = m_buttons;
    b.btn_first = tool(u"首页"_s, 49, u"btn_first"_s);
    b.btn_pre = tool(u"上一页"_s, 49, u"btn_pre"_s);
    b.btn_next = tool(u"下一页"_s, 49, u"btn_next"_s);
    b.btn_last = tool(u"末页"_s, 49, u"btn_last"_s);
    b.btn_refresh = tool(u"信息更新"_s, 70, u"btn_refresh"_s);
    b.btn_new = tool(u"新增车辆"_s, 70, u"btn_new"_s);
    b.btn_edit = tool(u"修改车辆"_s, 70, u"btn_edit"_s);
    b.btn_locate = tool(u"车辆定位"_s, 70, u"btn_locate"_s);
    b.btn_search = tool(u"车辆搜索"_s, 70, u"btn_search"_s);
    connect(b.btn_first, &QPushButton::clicked, m_pager, &TGridPager::first);
    connect(b.btn_pre, &QPushButton::clicked, m_pager, &TGridPager::previous);
    connect(b.btn_next, &QPushButton::clicked, m_pager, &TGridPager::next);
    connect(b.btn_last, &QPushButton::clicked, m_pager, &TGridPager::last);
    connect(b.btn_refresh, &QPushButton::clicked, this, &TFormMain::btn_refreshClick);
    connect(b.btn_search, &QPushButton::clicked, this, &TFormMain::btn_searchClick);
    return m_pageButtons;
}

void TFormMain::showEvent(QShowEvent* event) {
    // The fleet window fills the screen's free area; placed before the
    // frame's own fitting so that its layout, not a scroller, fits it in.
    if (!event->spontaneous()) {
        if (QScreen* screen = this->screen()) {
            setGeometry(screen->availableGeometry());
        }
    }
    TFormBase::showEvent(event);
    if (event->spontaneous()) {
        return; // restored from the task bar: the grid is already there
    }
    // The account shows at once, the fleet once it has loaded: the window
    // paints meanwhile.
    m_status->showAccount(m_fleet.session().account());
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

bool TFormMain::FormShow() {
    Halvek::TFleetLoad load;
    const Halvek::THalvekResult outcome = RunRequestWithProgress(
        [&](RequestProgress& progress) {
            load = m_fleet.load([&progress](long long received, long long total) { progress.report(received, total); });
            return load.result;
        },
        this, FleetLoadingText());
    // A load that failed or was cancelled keeps the fleet the user had, and
    // the grid stays as it was; a new fleet fills it afresh.
    // The grid as this user left it: their column widths, their sort and
    // their quick filters.
    const std::optional<Halvek::TCompany> account = m_fleet.session().account();
    m_sorting->setUser(account ? ToQ(account->login_name) : QString());
    m_search->setSettingsSection(account ? m_sorting->section() : QString());
    if (!m_sortLoaded) {
        m_sorting->LoadSort();
        m_search->restoreFilters();
        m_sortLoaded = true;
    }
    const std::uint64_t before = m_fleet.store().version();
    m_fleet.apply(load);
    if (m_fleet.store().version() != before) {
        // The rows are handles to the vehicles just loaded.
        m_model->setFleet();
        // The search box and the sort arrow still show: the new fleet is
        // narrowed and ordered as they say.
        m_search->searchAgain();
        m_sorting->sortAgain();
        // As in a freshly filled grid, the first row is the selected one, so
        // the actions on the selected vehicle work without a click first.
        if (m_search->matchCount() != 0) {
            m_grid->setCurrentIndex(m_model->index(0, 0));
        }
    }
    updateFleetFigures();
    m_status->showNetwork(outcome);
    m_status->showClock();
    m_sorting->LoadColumnWidths();
    if (!outcome.success) {
        ShowError(outcome);
    }
    emit fleetLoaded(outcome.success);
    return outcome.success;
}

void TFormMain::showShownCount() {
    m_status->showTotal(m_fleet.store().cars(), m_search->matchCount());
    // A refill resets the grid's current row without a signal.
    showCurrentPage();
}

void TFormMain::showCurrentPage() {
    const QModelIndex current = m_grid->currentIndex();
    m_status->showCurrentPage(current.isValid() ? current.row() : 0);
}

void TFormMain::updateFleetFigures() {
    m_status->showFleet(m_fleet.store(), m_search->matchCount());
    showCurrentPage();
    m_status->showAccount(m_fleet.session().account());
}

void TFormMain::refreshData(const QString& plate, const Halvek::TCar& car) {
    if (plate.isEmpty()) {
        m_model->insertRowAtTop(car);
        return;
    }
    if (const int row = m_model->lastRowOfPlate(plate); row >= 0) {
        m_model->setRowVehicle(row, car);
    }
}

void TFormMain::btn_refreshClick() {
    if (FormShow()) {
        ShowMsg(u"提示"_s, u"我的车队更新成功!"_s);
    }
}

void TFormMain::i_carClick() {
    m_grid->show();
    m_pageButtons->show();
    i_car->setPixmap(QPixmap::fromImage(LoadJpegResource(u"tab_cars_on"_s)));
    i_halvek->setPixmap(QPixmap::fromImage(LoadJpegResource(u"tab_portal_off"_s)));
}

void TFormMain::logoutClick() {
    if (ShowConfirm(u"退出提示"_s, u"确认要退出登录吗?"_s) == mrCancel) {
        return;
    }
    endSession();
}

bool TFormMain::readBalance() {
    const Halvek::THalvekResult result = RunRequest([this] { return m_fleet.session().readBalance(); }, this);
    if (result.code == Halvek::kWrongPasswordCode) {
        // Tried again by itself, it would count towards a lockout.
        ShowMsg(u"提示"_s, u"密码已在别处更改, 请重新登录。"_s);
        endSession();
        return false;
    }
    if (!result.success && !result.cancelled) {
        ShowError(result);
    }
    m_status->showAccount(m_fleet.session().account());
    return result.success;
}

void TFormMain::endSession() {
    // Every window this one opened goes with the account: editors, history
    // windows (their helper program ends), the search's plate keyboard.
    for (QObject* child : children()) {
        if (auto* window = qobject_cast<TFormBase*>(child)) {
            window->hide();
            window->deleteLater();
        } else if (child->inherits("THistoryWindows")) {
            child->deleteLater();
        }
    }
    m_search->reset();
    // The next account's sort is its own.
    m_sortLoaded = false;
    m_fleet.logOut();
    m_model->resetToBlankRow();
    updateFleetFigures();
    hide();
    emit loggedOut();
}

int TFormMain::SelectedRow() const {
    // The row the user sees highlighted. Ctrl with the arrows or Home moves
    // the current row and leaves the selection where it was, so one selected
    // row is the one meant; with none (a Ctrl+click took it away) or several,
    // the current row, which still shows its frame.
    const QItemSelection selection = m_grid->selectionModel()->selection();
    const QModelIndex current = m_grid->currentIndex();
    int row = current.isValid() ? current.row() : -1;
    if (selection.size() == 1 && selection.front().top() == selection.front().bottom()) {
        row = selection.front().top();
    }
    if (row < 0 || m_model->vehicleAt(row) == nullptr) {
        return 0;
    }
    return row + 1;
}

QString TFormMain::SelectedPlate() const {
    const int row = SelectedRow();
    const Halvek::TCar* car = row > 0 ? m_model->vehicleAt(row - 1) : nullptr;
    return car != nullptr ? ToQ(car->plate_number) : QString();
}

std::vector<int> TFormMain::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows()) {
        if (m_model->vehicleAt(index.row()) != nullptr) {
            rows.push_back(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<const Halvek::TCar*> TFormMain::SelectedVehicles() const {
    std::vector<const Halvek::TCar*> cars;
    for (const int row : SelectedRows()) {
        cars.push_back(m_model->vehicleAt(row));
    }
    return cars;
}

std::vector<std::string> TFormMain::SelectedPlates() const {
    std::vector<std::string> plates;
    for (const Halvek::TCar* car : SelectedVehicles()) {
        plates.push_back(car->plate_number);
    }
    return plates;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == i_car) {
            i_carClick();
            return true;
        }
        if (watched == i_halvek) {
            m_actions->i_halvekClick();
            emit portalTabClicked();
            return true;
        }
    }
    return TFormBase::eventFilter(watched, event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Every close request asks first.
    if (ShowConfirm(u"退出提示"_s, u"确认要退出系统吗?"_s) == mrCancel) {
        event->ignore();
        return;
    }
    event->accept();
    // The login window is the hidden main window, so end the program here.
    QCoreApplication::quit();
}

void TFormMain::reject() {
    // Esc: the fleet window has no cancel button, and a key pressed in the
    // grid or the search strip must not offer to end the program.
}
