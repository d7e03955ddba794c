// SPDX-License-Identifier: Apache-2.0
#include "fleet/SearchStrip.h"

#include "aids/FormKey.h"
#include "editor/FormCarType.h"
#include "fleet/FleetGridModel.h"
#include "frame/CompanionEdit.h"
#include "frame/FormBase.h"
#include "frame/RequestRunner.h"
#include "frame/Settings.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "service/Cars.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

TSearchStrip::TSearchStrip(TFleetGridModel* model, QTableView* grid, QWidget* parent)
    : QFrame(parent), m_model(model), m_grid(grid), m_gridViewport(grid->viewport()) {
    // Known by address: its events keep coming while the window is torn
    // down, after the grid is gone.
    grid->viewport()->installEventFilter(this);
    setObjectName(QStringLiteral("pan_Search"));
    Theme::StylePanel(this, Theme::kPanel);
    setFixedHeight(64);
    hide();
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(0, 0, 8, 0);
    strip->setSpacing(6);
    strip->addStretch(1);
    // The quick filters, each choice carrying its value.
    const auto filter = [this, strip](const char* name, int width) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedWidth(width);
        box->setFont(Theme::SongFont(14));
        strip->addWidget(box, 0, Qt::AlignVCenter);
        return box;
    };
    cb_service = filter("cb_service", 100);
    cb_service->addItem(u"全部状态"_s, static_cast<int>(Halvek::ServiceFilter::any));
    cb_service->addItem(ToQ(Zentra::kRegistered), static_cast<int>(Halvek::ServiceFilter::registered));
    cb_service->addItem(ToQ(Zentra::kUnregistered), static_cast<int>(Halvek::ServiceFilter::unregistered));
    cb_located = filter("cb_located", 130);
    cb_located->addItem(u"全部定位时间"_s, static_cast<int>(Halvek::LocateFilter::any));
    cb_located->addItem(u"今天定位过"_s, static_cast<int>(Halvek::LocateFilter::today));
    cb_located->addItem(u"超过%1小时未定位"_s.arg(Halvek::kNotLocatedHours),
                        static_cast<int>(Halvek::LocateFilter::olderThanDay));
    cb_located->addItem(u"从未定位"_s, static_cast<int>(Halvek::LocateFilter::never));
    cb_located->addItem(u"偏离流向"_s, static_cast<int>(Halvek::LocateFilter::outsideFlow));
    cb_province = filter("cb_province", 120);
    cb_province->addItem(u"全部流向"_s, QString());
    for (const std::string_view province : Halvek::FlowProvinces()) {
        cb_province->addItem(ToQ(std::string(province)), ToQ(std::string(province)));
    }
    for (QComboBox* box : {cb_service, cb_located, cb_province}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TSearchStrip::txt_searchChange);
        connect(box, &QComboBox::currentIndexChanged, this, &TSearchStrip::saveFilters);
    }
    strip->addSpacing(12);
    cb_search = new QComboBox(this);
    cb_search->setObjectName(QStringLiteral("cb_search"));
    cb_search->setEditable(false);
    cb_search->setFixedWidth(113);
    cb_search->setFont(Theme::SongFont(14));
    // Each choice carries its field (-1 for "全部"): the search never
    // depends on how a caption is spelled.
    for (const Zentra::SearchChoice& choice : Zentra::SearchChoices()) {
        cb_search->addItem(ToQ(choice.caption), choice.field ? static_cast<int>(*choice.field) : -1);
    }
    txt_search = new TCompanionEdit(this);
    txt_search->setObjectName(QStringLiteral("txt_search"));
    txt_search->setAccessibleName(u"搜索"_s);
    // As wide as the design, narrower on a small screen.
    txt_search->setMinimumWidth(150);
    txt_search->setMaximumWidth(355);
    txt_search->setFont(Theme::SongFont(14));
    txt_search->installEventFilter(this);
    btn_clear = Theme::MakeGlowButton(QStringLiteral("清除"), this);
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    btn_clear->setFixedSize(37, 23);
    strip->addWidget(cb_search, 0, Qt::AlignVCenter);
    strip->addWidget(txt_search, 10, Qt::AlignVCenter);
    strip->addWidget(btn_clear, 0, Qt::AlignVCenter);
    connect(txt_search, &QLineEdit::textChanged, this, &TSearchStrip::txt_searchChange);
    connect(btn_clear, &QPushButton::clicked, this, &TSearchStrip::clearClick);
    cb_search->setCurrentIndex(0); // "全部"
    connect(cb_search, &QComboBox::currentIndexChanged, this, &TSearchStrip::cb_searchSelect);
}

void TSearchStrip::setAids(TFormCarType* carType, TFormKey* key) {
    m_carType = carType;
    m_key = key;
}

void TSearchStrip::btn_searchClick() {
    if (isVisible()) {
        // Nothing narrows the grid out of sight: the strip takes its search
        // and filters with it, and the grid shows the whole fleet.
        clearAll();
        hide();
        if (m_key != nullptr && m_key->isVisible()) {
            m_key->hide();
        }
        return;
    }
    show();
    txt_search->setFocus(Qt::OtherFocusReason); // runs txt_searchEnter
}

void TSearchStrip::placePlateKeyboard() {
    // Next to the box it types into: below it, or above it when the screen
    // ends first, and left-aligned with it as far as the screen allows, so
    // the whole keyboard can be used.
    const QRect box(txt_search->mapToGlobal(QPoint(0, 0)), txt_search->size());
    QPoint at(box.left(), box.bottom() + 1);
    if (QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + m_key->height() > room.bottom() + 1) {
            at.setY(std::max(room.top(), box.top() - m_key->height()));
        }
    }
    m_key->move(TFormBase::KeepOnScreen(m_key, at));
}

void TSearchStrip::txt_searchEnter() {
    const std::optional<Zentra::CarField> field = searchField();
    if (field == Zentra::CarField::plate && m_key != nullptr && !m_key->isVisible()) {
        placePlateKeyboard();
        m_key->showForm(txt_search);
        SearchClickGuard = true;
    } else if (field == Zentra::CarField::info && m_carType != nullptr && !m_carType->isVisible()) {
        if (runModelPicker()) {
            SearchClickGuard = true;
        }
    }
    // After the press that brought the focus has placed the cursor.
    QTimer::singleShot(0, txt_search, [edit = txt_search] { edit->selectAll(); });
}

void TSearchStrip::txt_searchExit() {
    if (m_key != nullptr && m_key->isVisible()) {
        m_key->hide();
    }
    if (m_carType != nullptr && m_carType->isVisible()) {
        m_carType->done(mrCancel);
    }
}

void TSearchStrip::txt_searchClick() {
    if (SearchClickGuard) {
        SearchClickGuard = false;
        return;
    }
    const std::optional<Zentra::CarField> field = searchField();
    if (field == Zentra::CarField::plate && m_key != nullptr && m_key->isVisible()) {
        m_key->hide();
    } else if (field == Zentra::CarField::info && m_carType != nullptr) {
        if (m_carType->isVisible()) {
            m_carType->done(mrCancel);
        } else {
            runModelPicker();
        }
    }
}

bool TSearchStrip::runModelPicker() {
    // No codes in the preset: the picker keeps the ticks of its last showing.
    if (m_carType->showCarType(TCarType{txt_search->text(), QString()}) != mrOk) {
        return false;
    }
    const TCarType chosen = m_carType->getCarType();
    txt_search->setTexts(chosen.names, chosen.codes);
    return true;
}

void TSearchStrip::txt_searchChange() {
    if (RequestRunning()) {
        return; // the fleet belongs to the request; input cannot get here then
    }
    const QString text = txt_search->text();
    const Halvek::TQuickFilters filters = quickFilters();
    const Halvek::TCarsView found = Halvek::ShownCars(m_model->store(), ToStd(text), searchField(), filters);
    m_model->showVehicles(found.cars);
    m_matches = text.isEmpty() && filters.any() ? -1 : static_cast<long long>(found.cars.size());
    showNoMatch(m_matches == 0);
    emit searched();
}

Halvek::TQuickFilters TSearchStrip::quickFilters() const {
    Halvek::TQuickFilters filters;
    filters.service = static_cast<Halvek::ServiceFilter>(cb_service->currentData().toInt());
    filters.locate = static_cast<Halvek::LocateFilter>(cb_located->currentData().toInt());
    filters.province = ToStd(cb_province->currentData().toString());
    return filters;
}

namespace {

// The filters are kept by their values, not by their places in the boxes.
const QString kServiceKey = QStringLiteral("filterService");
const QString kLocatedKey = QStringLiteral("filterLocated");
const QString kProvinceKey = QStringLiteral("filterProvince");

} // namespace

void TSearchStrip::saveFilters() const {
    if (m_section.isEmpty()) {
        return;
    }
    WriteSettings(m_section, {{kServiceKey, cb_service->currentData().toString()},
                              {kLocatedKey, cb_located->currentData().toString()},
                              {kProvinceKey, cb_province->currentData().toString()}});
}

void TSearchStrip::restoreFilters() {
    if (m_section.isEmpty()) {
        return;
    }
    const std::pair<QComboBox*, QString> kept[] = {{cb_service, ReadSetting(m_section, kServiceKey)},
                                                   {cb_located, ReadSetting(m_section, kLocatedKey)},
                                                   {cb_province, ReadSetting(m_section, kProvinceKey)}};
    bool any = false;
    for (const auto& [box, value] : kept) {
        // A value no choice carries (an edited file, a province renamed)
        // is no filter.
        int index = 0;
        for (int choice = 1; choice < box->count() && index == 0 && !value.isEmpty(); ++choice) {
            index = box->itemData(choice).toString() == value ? choice : 0;
        }
        const QSignalBlocker still(box);
        box->setCurrentIndex(index);
        any = any || index != 0;
    }
    if (any) {
        show();
        txt_searchChange();
    }
}

void TSearchStrip::searchAgain() {
    if (m_matches >= 0) {
        txt_searchChange();
    }
}

void TSearchStrip::showNoMatch(bool none) {
    // No vehicle matches: no row is highlighted (the grid's one blank row
    // is not a vehicle) and the grid says so in words.
    if (none) {
        m_grid->selectionModel()->clear();
        if (m_noMatch == nullptr) {
            m_noMatch = new QLabel(u"没有符合条件的车辆"_s, m_grid->viewport());
            m_noMatch->setObjectName(u"noMatch"_s);
            m_noMatch->setFont(Theme::SongFont(16));
            m_noMatch->setAlignment(Qt::AlignCenter);
            m_noMatch->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        placeNoMatch();
        m_noMatch->show();
        return;
    }
    if (m_noMatch != nullptr) {
        m_noMatch->hide();
    }
    m_grid->setCurrentIndex(m_model->index(0, 0));
}

std::optional<Zentra::CarField> TSearchStrip::searchField() const {
    const int field = cb_search->currentData().toInt();
    return field >= 0 ? std::optional(static_cast<Zentra::CarField>(field)) : std::nullopt;
}

void TSearchStrip::cb_searchSelect() {
    txt_searchChange();
}

void TSearchStrip::reset() {
    hide();
    if (m_key != nullptr && m_key->isVisible()) {
        m_key->hide();
    }
    const QSignalBlocker quiet(this);
    for (QComboBox* box : {cb_service, cb_located, cb_province}) {
        const QSignalBlocker still(box);
        box->setCurrentIndex(0);
    }
    {
        const QSignalBlocker still(txt_search);
        txt_search->setTexts(QString(), QString());
    }
    m_matches = -1;
    showNoMatch(false);
}

void TSearchStrip::clearClick() {
    clearAll();
}

void TSearchStrip::clearAll() {
    const bool narrowed = !txt_search->text().isEmpty() || !quickFilters().any();
    for (QComboBox* box : {cb_service, cb_located, cb_province}) {
        const QSignalBlocker still(box);
        box->setCurrentIndex(0);
    }
    {
        // The model codes beside the text stay, as when the text is deleted.
        const QSignalBlocker still(txt_search);
        txt_search->clear();
    }
    if (narrowed) {
        txt_searchChange(); // one refill for all of them
    }
    saveFilters();
}

void TSearchStrip::placeNoMatch() {
    m_noMatch->setGeometry(0, m_grid->verticalHeader()->defaultSectionSize(), m_grid->viewport()->width(), 60);
}

bool TSearchStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_gridViewport) {
        if (event->type() == QEvent::Resize && m_noMatch != nullptr) {
            placeNoMatch();
        }
        return false;
    }
    if (watched == txt_search) {
        // The window losing or regaining activation (the picker, a message
        // box, another program) neither leaves nor enters the box: else
        // closing the picker would open it again at once.
        const bool byWindow = (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
                              (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason ||
                               static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason);
        if (byWindow) {
            return false;
        }
        if (event->type() == QEvent::FocusIn) {
            txt_searchEnter();
        } else if (event->type() == QEvent::FocusOut) {
            txt_searchExit();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            txt_searchClick();
        }
        return false;
    }
    return QFrame::eventFilter(watched, event);
}
