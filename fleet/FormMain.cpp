#include "fleet/FormMain.h"

#include "fleet/FleetGridModel.h"
#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "fleet/GridSorting.h"
#include "fleet/SearchStrip.h"
#include "fleet/StatusBar.h"
#include "fleet/VehicleActions.h"
#include "frame/Contacts.h"
#include "frame/FormMsg.h"
#include "frame/Jpeg.h"
#include "frame/RequestRunner.h"
#include "frame/Settings.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "protocol/Signing.h"
#include "service/Account.h"
#include "service/Cars.h"
#include "service/Company.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kGridSection = QStringLiteral("GRID");
constexpr int kNamePanelWidth = 320;
// The rows copied for painting while a request runs: what a screen shows,
// with room for a tall one.
constexpr int kMaxHeldRows = 200;

QString pagesText(long long vehicles) {
    const long long pages = vehicles <= 0 ? 1 : (vehicles + Halvek::kPageSize - 1) / Halvek::kPageSize;
    return QStringLiteral("总页数:%1").arg(pages);
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : TFormBase(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Zentra - 物流行业位置服务领导者"));
    resize(1259, 783);
    buildLayout();
    m_actions = new TVehicleActions(this);
    FormCreate();
    HideBorders();
    CompactCaption();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    Timer1->start();
}

TFormMain::~TFormMain() = default;

void TFormMain::setSearchAids(TFormCarType* carType, TFormKey* key) {
    m_search->setAids(carType, key);
}

void TFormMain::btn_searchClick() {
    m_search->btn_searchClick();
}

void TFormMain::buildLayout() {
    auto* Panel1 = Theme::MakePanel(this, Theme::kPanel);
    auto* outer = new QVBoxLayout(Panel1);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top strip with the menu.
    auto* Panel2 = Theme::MakePanel(Panel1, Theme::kCaption);
    Panel2->setFixedHeight(34);
    auto* topLayout = new QHBoxLayout(Panel2);
    topLayout->setContentsMargins(8, 3, 8, 0);
    AdvToolBar1 = new QMenuBar(Panel2);
    AdvToolBar1->setFont(Theme::SongFont(14));
    AdvToolBar1->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: white; }"
                                              "QMenuBar::item:selected { background: #F58A4B; }"));
    QMenu* N1 = AdvToolBar1->addMenu(QStringLiteral("系统设置"));
    N1->addAction(QStringLiteral("导出车队..."), this, &TFormMain::exportFleetClick);
    N1->addAction(QStringLiteral("导入车辆..."), this, &TFormMain::importCarsClick);
    N1->addSeparator();
    N1->addAction(QStringLiteral("退出登录"), this, &TFormMain::logoutClick);
    QAction* N2 = N1->addAction(QStringLiteral("退出系统"));
    connect(N2, &QAction::triggered, this, &TFormMain::Img_closeClick);
    topLayout->addWidget(AdvToolBar1);
    topLayout->addStretch(1);
    outer->addWidget(Panel2);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    auto* AdvPanel1 = Theme::MakePanel(Panel1, QColor(QStringLiteral("#D2AE95")));
    AdvPanel1->setFixedWidth(11);
    auto* AdvPanel2 = Theme::MakePanel(Panel1, QColor(QStringLiteral("#D2AE95")));
    AdvPanel2->setFixedWidth(11);

    auto* AdvPanel3 = Theme::MakePanel(Panel1, Theme::kPanel);
    auto* content = new QHBoxLayout(AdvPanel3);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    // Tab strip.
    auto* Panel4 = Theme::MakePanel(AdvPanel3, Theme::kPanel);
    Panel4->setFixedWidth(31);
    auto* Panel5 = Theme::MakePanel(Panel4, QColor(QStringLiteral("#DD541F")));
    Panel5->setGeometry(0, 0, 30, 30);
    i_car = new QLabel(Panel4);
    i_car->setPixmap(QPixmap::fromImage(LoadJpegResource(QStringLiteral("tab_cars_on"))));
    i_car->setGeometry(0, 40, 29, 85);
    i_car->setCursor(Qt::PointingHandCursor);
    i_car->installEventFilter(this);
    i_halvek = new QLabel(Panel4);
    i_halvek->setPixmap(QPixmap::fromImage(LoadJpegResource(QStringLiteral("tab_portal_off"))));
    i_halvek->setGeometry(0, 126, 29, 85);
    i_halvek->setCursor(Qt::PointingHandCursor);
    i_halvek->installEventFilter(this);
    content->addWidget(Panel4);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);

    m_model = new TFleetGridModel(this);
    grid = new QTableView(AdvPanel3);
    grid->setObjectName(QStringLiteral("grid"));
    gridHeader = new TGridHeader(grid);
    gridHeader->setObjectName(QStringLiteral("gridHeader"));
    gridHeader->setFont(Theme::SongFont(14));
    gridHeader->setFixedHeight(30);
    gridHeader->setArrows(LoadJpegResource(QStringLiteral("sort_asc")), LoadJpegResource(QStringLiteral("sort_desc")));
    grid->setHorizontalHeader(gridHeader);
    grid->setModel(m_model);
    m_model->setVisibleRows([this] {
        const int first = std::max(0, grid->rowAt(0));
        int last = grid->rowAt(grid->viewport()->height() - 1);
        if (last < 0) {
            last = m_model->rowCount() - 1;
        }
        return std::pair{first, std::min(last, first + kMaxHeldRows)};
    });
    grid->setItemDelegate(new TGridDelegate(grid));
    grid->setFont(Theme::DataFont(14));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(30);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Shift and Ctrl with the mouse, Shift with the arrows and Ctrl+A select
    // several rows for the actions that work on many vehicles.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the rest of the width: no grey gap right of
    // the grid, and the widths of the others stay as saved.
    gridHeader->setStretchLastSection(true);
    gridHeader->setDefaultSectionSize(100);
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        grid->setColumnWidth(c, kDesignWidths[c]);
    }
    // A double click on a border would fit the column to its contents: a
    // width change the user did not drag, that no release would save.
    disconnect(gridHeader, &QHeaderView::sectionHandleDoubleClicked, grid, nullptr);
    column->addWidget(grid, 1);

    m_sorting = new TGridSorting(grid, gridHeader, m_model, this);
    m_search = new TSearchStrip(m_model, grid, AdvPanel3);
    // A search changes what shows, not the fleet: the count alone, with no
    // walk over the whole fleet on every key.
    connect(m_search, &TSearchStrip::searched, this, &TFormMain::showShownCount);
    column->addWidget(m_search);
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormMain::showCurrentPage);
    grid->installEventFilter(this);

    AdvPanel5 = Theme::MakePanel(AdvPanel3, Theme::kPanel);
    AdvPanel5->setFixedHeight(33);
    auto* buttons = new QHBoxLayout(AdvPanel5);
    buttons->setContentsMargins(0, 6, 8, 6);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    const auto tool = [this](const char* caption, int width, const char* name) {
        QPushButton* button = Theme::MakeToolButton(QString::fromUtf8(caption), width, AdvPanel5);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    btn_first = tool("首页", 49, "btn_first");
    btn_pre = tool("上一页", 49, "btn_pre");
    btn_next = tool("下一页", 49, "btn_next");
    btn_last = tool("末页", 49, "btn_last");
    btn_refresh = tool("信息更新", 70, "btn_refresh");
    btn_new = tool("新增车辆", 70, "btn_new");
    btn_edit = tool("修改车辆", 70, "btn_edit");
    btn_locate = tool("车辆定位", 70, "btn_locate");
    btn_search = tool("车辆搜索", 70, "btn_search");
    for (QPushButton* b :
         {btn_first, btn_pre, btn_next, btn_last, btn_refresh, btn_new, btn_edit, btn_locate, btn_search}) {
        buttons->addWidget(b);
    }
    connect(btn_first, &QPushButton::clicked, this, &TFormMain::btn_firstClick);
    connect(btn_pre, &QPushButton::clicked, this, &TFormMain::btn_preClick);
    connect(btn_next, &QPushButton::clicked, this, &TFormMain::btn_nextClick);
    connect(btn_last, &QPushButton::clicked, this, &TFormMain::btn_lastClick);
    connect(btn_refresh, &QPushButton::clicked, this, &TFormMain::btn_refreshClick);
    connect(btn_search, &QPushButton::clicked, this, &TFormMain::btn_searchClick);
    column->addWidget(AdvPanel5);

    auto* AdvPanel4 = Theme::MakePanel(AdvPanel3, Theme::kPanel);
    AdvPanel4->setFixedHeight(26);
    auto* statusLayout = new QHBoxLayout(AdvPanel4);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusBar = new TStatusBar(10, AdvPanel4);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFont(Theme::DataFont(12));
    // The company and user names come from the service: a long one must not
    // push the clock and the support contacts out of the bar.
    statusBar->setPanelMaxWidth(4, kNamePanelWidth);
    statusBar->setPanelMaxWidth(5, kNamePanelWidth);
    // On a narrow screen the contacts go first, then the names, the pages
    // and the rest; the fleet total and the clock always stay.
    statusBar->setDropOrder({9, 5, 4, 2, 1, 6, 3, 8});
    statusBar->setPanelText(6, QStringLiteral("网络:联机"));
    statusBar->setPanelText(9, SupportPhoneText() + QStringLiteral("  ") + SupportChatText() + QStringLiteral("  ") +
                                   DutyPhoneText());
    statusLayout->addWidget(statusBar);
    column->addWidget(AdvPanel4);

    content->addLayout(column, 1);

    middle->addWidget(AdvPanel1);
    middle->addWidget(AdvPanel3, 1);
    middle->addWidget(AdvPanel2);
    outer->addLayout(middle, 1);

    auto* AdvPanel6 = Theme::MakePanel(Panel1, QColor(QStringLiteral("#F3EBDD")));
    AdvPanel6->setFixedHeight(10);
    outer->addWidget(AdvPanel6);

    setContent(Panel1);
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
    // After the window is on the screen: the load can take a while, and the
    // window paints meanwhile.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

bool TFormMain::FormShow() {
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    const std::string account = company != nullptr ? company->register_contact_number : std::string();
    const std::uint64_t before = Halvek::FleetVersion();
    const Halvek::THalvekResult outcome = RunRequestWithProgress(
        [&account](RequestProgress& progress) {
            Halvek::THalvekResult result;
            // The balance is read afresh beside the first page.
            Halvek::THalvekResult balance;
            Halvek::ListCars(
                account, &result,
                [&progress](long long received, long long total) { progress.report(received, total); }, &balance);
            return result;
        },
        this, FleetLoadingText());
    // A load that failed or was cancelled kept the fleet the user had, and
    // the grid stays as it was; a new fleet fills it afresh.
    if (Halvek::FleetVersion() != before) {
        // The rows are handles to the vehicles just loaded.
        m_model->setFleet();
        // The search box and the sort arrow still show: the new fleet is
        // narrowed and ordered as they say.
        m_search->searchAgain();
        m_sorting->sortAgain();
        // As in a freshly filled grid, the first row is the selected one, so
        // the actions on the selected vehicle work without a click first.
        if (m_search->matchCount() != 0) {
            grid->setCurrentIndex(m_model->index(0, 0));
        }
    }

    // The balance's verification replaced the company record: read it anew.
    company = Halvek::CurrentCompany();
    updateFleetFigures();
    statusBar->setPanelText(4, QStringLiteral("企业:") + (company != nullptr ? ToQ(company->company_name) : QString()));
    statusBar->setPanelText(5,
                            QStringLiteral("当前用户:") + (company != nullptr ? ToQ(company->login_name) : QString()));
    // Reached the service: it answered, whether with the fleet or a refusal.
    // A cancel says nothing about the network.
    if (!outcome.cancelled) {
        const bool online = outcome.success || outcome.code != Halvek::kNetworkFailureCode;
        statusBar->setPanelText(6, online ? QStringLiteral("网络:联机") : QStringLiteral("网络:脱机"));
    }
    Timer1Timer();
    m_sorting->LoadColumnWidths();

    if (!outcome.success) {
        ShowError(outcome);
    }
    emit fleetLoaded(outcome.success);
    return outcome.success;
}

QString TFormMain::receivedText(const Halvek::TCars& fleet) {
    const long long held = fleet.cars ? static_cast<long long>(fleet.cars->size()) : 0;
    return QStringLiteral("已收到 %1 / %2 辆").arg(held).arg(fleet.total_results);
}

void TFormMain::showShownCount() {
    const Halvek::TCars* fleet = Halvek::CurrentCars();
    const long long held = fleet != nullptr && fleet->cars ? static_cast<long long>(fleet->cars->size()) : 0;
    // A first load that ended early says how much of the fleet it holds.
    QString total = fleet != nullptr && fleet->partial ? receivedText(*fleet) : QStringLiteral("车辆总数:%1").arg(held);
    // While a search narrows the grid, how many it found stands beside the
    // whole.
    if (const long long found = m_search->matchCount(); found >= 0) {
        total += QStringLiteral("  搜索到:%1").arg(found);
    }
    statusBar->setPanelText(0, total);
    // A refill resets the grid's current row without a signal.
    showCurrentPage();
}

void TFormMain::updateFleetFigures() {
    const Halvek::TCars* fleet = Halvek::CurrentCars();
    const long long held = fleet != nullptr && fleet->cars ? static_cast<long long>(fleet->cars->size()) : 0;
    showShownCount();
    statusBar->setPanelText(1, QStringLiteral("开通定位车辆:%1").arg(Halvek::LocatableCount()));
    statusBar->setPanelText(2, pagesText(held));
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    statusBar->setPanelText(8, company != nullptr ? QStringLiteral("余额:%1元").arg(company->account_balance, 0, 'f', 2)
                                                  : QString());
}

void TFormMain::addCar(int row, Halvek::TCar& car) {
    m_model->setRowVehicle(row - 1, car);
}

void TFormMain::refreshData(const QString& plate, Halvek::TCar& car) {
    // `car` is the record held in CurrentCars (inserted or replaced there by
    // the editor); the row becomes a handle to it.
    if (plate.isEmpty()) {
        m_model->insertRowAtTop(car);
        return;
    }
    const int row = m_model->lastRowOfPlate(plate);
    if (row >= 0) {
        addCar(row + 1, car);
    }
}

void TFormMain::btn_refreshClick() {
    if (FormShow()) {
        ShowMsg(QStringLiteral("提示"), QStringLiteral("我的车队更新成功!"));
    }
}

void TFormMain::movePage(int pages) {
    // One screenful of whole rows: the view and the current row both move by
    // it, as PageDown and PageUp do in any grid. A current row scrolled out
    // of sight (the wheel) does not pull the view back to it; the page is
    // taken from what the user sees.
    const int rows = m_model->rowCount();
    const int rowHeight = std::max(1, grid->verticalHeader()->defaultSectionSize());
    const int screenful = std::max(1, grid->viewport()->height() / rowHeight);
    const int top = std::max(0, grid->rowAt(0));
    const int lastTop = std::max(0, rows - screenful);
    const int newTop = std::clamp(top + pages * screenful, 0, lastTop);
    const QModelIndex current = grid->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int shownLast = grid->rowAt(grid->viewport()->height() - 1);
    const bool currentShown =
        current.isValid() && current.row() >= top && (shownLast < 0 || current.row() <= shownLast);
    int row = currentShown ? current.row() + (newTop - top) : newTop;
    if (newTop == top) {
        row = pages > 0 ? rows - 1 : 0; // the view cannot move: the row goes to the end
    }
    grid->setCurrentIndex(m_model->index(std::clamp(row, 0, rows - 1), column));
    grid->scrollTo(m_model->index(newTop, column), QAbstractItemView::PositionAtTop);
}

void TFormMain::btn_firstClick() {
    grid->setCurrentIndex(m_model->index(0, 0));
    grid->scrollToTop();
}

void TFormMain::btn_preClick() {
    movePage(-1);
}

void TFormMain::btn_nextClick() {
    movePage(1);
}

void TFormMain::btn_lastClick() {
    grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
    grid->scrollToBottom();
}

void TFormMain::showCurrentPage() {
    // The fleet is counted in pages of the service's size; the page shown is
    // the one holding the current row.
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    statusBar->setPanelText(3, QStringLiteral("当前页:%1").arg(row / Halvek::kPageSize + 1));
}

void TFormMain::Timer1Timer() {
    statusBar->setPanelText(7, ToQ(Halvek::LocalTimestamp()));
}

void TFormMain::i_carClick() {
    grid->show();
    AdvPanel5->show();
    i_car->setPixmap(QPixmap::fromImage(LoadJpegResource(QStringLiteral("tab_cars_on"))));
    i_halvek->setPixmap(QPixmap::fromImage(LoadJpegResource(QStringLiteral("tab_portal_off"))));
}

void TFormMain::logoutClick() {
    if (ShowConfirm(QStringLiteral("退出提示"), QStringLiteral("确认要退出登录吗?")) == mrCancel) {
        return;
    }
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
    Halvek::LogOut();
    m_model->resetToBlankRow();
    updateFleetFigures();
    hide();
    emit loggedOut();
}

int TFormMain::SelectedRow() const {
    // The current row, the one the user sees highlighted: a Ctrl+click can
    // leave no selection while the current row still shows.
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || m_model->cell(row, 0).isEmpty()) {
        return 0;
    }
    return row + 1;
}

QString TFormMain::SelectedPlate() const {
    const int row = SelectedRow();
    return row > 0 ? m_model->cell(row - 1, 0) : QString();
}

std::vector<int> TFormMain::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) {
        if (!m_model->cell(index.row(), 0).isEmpty()) {
            rows.push_back(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> TFormMain::SelectedPlates() const {
    std::vector<std::string> plates;
    for (const int row : SelectedRows()) {
        plates.push_back(ToStd(m_model->cell(row, 0)));
    }
    return plates;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid && event->type() == QEvent::KeyPress) {
        // The grid's own page keys move as the page buttons do.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
            movePage(key->key() == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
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
    // FormCloseQuery: every close request asks first.
    if (ShowConfirm(QStringLiteral("退出提示"), QStringLiteral("确认要退出系统吗?")) == mrCancel) {
        event->ignore();
        return;
    }
    event->accept();
    // FormClose: the login window is the hidden main window, so end the program here.
    QCoreApplication::quit();
}

void TFormMain::reject() {
    // Esc: the fleet window has no cancel button, and a key pressed in the
    // grid or the search strip must not offer to end the program.
}
