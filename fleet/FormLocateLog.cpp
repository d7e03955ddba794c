// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormLocateLog.h"

#include "exchange/FleetExchange.h"
#include "fleet/ExchangeActions.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "watch/LocationLog.h"
#include "watch/LogSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The size resizeToContent is given when the window opens.
constexpr int kWidth = 900;
constexpr int kHeight = 520;

// Kept in the order the source box lists them after its first item "全部来源", so box index i picks
// kSources[i - 1].
constexpr std::array<Zentra::Watch::Source, 4> kSources{Zentra::Watch::Source::single, Zentra::Watch::Source::batch,
                                                        Zentra::Watch::Source::watch, Zentra::Watch::Source::cli};

// The local start of `day` in seconds since the epoch, used for both ends of the day range.
std::int64_t DayStart(const QDate& day) {
    return day.startOfDay().toSecsSinceEpoch();
}

} // namespace

// With `plate` set, the window lists that vehicle's entries and hides every filter; without it,
// the filters apply. Either way the list is filled once at the end.
TFormLocateLog::TFormLocateLog(Zentra::Watch::TLocationLog& log, std::optional<std::string> plate, QWidget* parent)
    : TFormBase(parent), m_log(log), m_plate(std::move(plate)) {
    setObjectName(u"FormLocateLog"_s);
    setWindowTitle(m_plate ? u"定位记录 - "_s + ToQ(*m_plate) : u"定位记录"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setPlacement(Placement::CentreOnMainWindow);
    auto* panel = Theme::MakePanel(this, Theme::kPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);

    // The filters of the whole log; a vehicle's own list has its plate.
    auto* filters = new QHBoxLayout;
    txt_plate = new QLineEdit(panel);
    txt_plate->setObjectName(u"txt_plate"_s);
    txt_plate->setPlaceholderText(u"车牌号码"_s);
    // The filters open on the last 30 days up to today.
    date_from = new QDateEdit(QDate::currentDate().addDays(-30), panel);
    date_from->setObjectName(u"date_from"_s);
    date_to = new QDateEdit(QDate::currentDate(), panel);
    date_to->setObjectName(u"date_to"_s);
    for (QDateEdit* day : {date_from, date_to}) {
        day->setCalendarPopup(true);
        day->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    cmb_source = new QComboBox(panel);
    cmb_source->setObjectName(u"cmb_source"_s);
    cmb_source->addItem(u"全部来源"_s);
    for (const Zentra::Watch::Source source : kSources) {
        cmb_source->addItem(ToQ(Zentra::Watch::SourceName(source)));
    }
    cb_outside = new QCheckBox(u"只看偏离流向"_s, panel);
    cb_outside->setObjectName(u"cb_outside"_s);
    btn_query = Theme::MakeLaidOutGlowButton(u"查询"_s, panel);
    btn_query->setObjectName(u"btn_query"_s);
    connect(btn_query, &QPushButton::clicked, this, &TFormLocateLog::query);
    connect(txt_plate, &QLineEdit::returnPressed, this, &TFormLocateLog::query);
    filters->addWidget(txt_plate);
    filters->addWidget(new QLabel(u"从"_s, panel));
    filters->addWidget(date_from);
    filters->addWidget(new QLabel(u"到"_s, panel));
    filters->addWidget(date_to);
    filters->addWidget(cmb_source);
    filters->addWidget(cb_outside);
    filters->addWidget(btn_query);
    layout->addLayout(filters);
    // The filters are only hidden here because entries() never reads them when a plate is set.
    if (m_plate) {
        for (QWidget* filter :
             {static_cast<QWidget*>(txt_plate), static_cast<QWidget*>(date_from), static_cast<QWidget*>(date_to),
              static_cast<QWidget*>(cmb_source), static_cast<QWidget*>(cb_outside), static_cast<QWidget*>(btn_query)}) {
            filter->hide();
        }
        // Only the "从" and "到" labels exist on the panel at this point. lbl_count is created after
        // this loop, so it stays visible.
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            label->hide();
        }
    }

    lbl_count = new QLabel(panel);
    lbl_count->setObjectName(u"lbl_count"_s);
    layout->addWidget(lbl_count);
    QStringList headers;
    for (const std::string_view column : Zentra::Watch::kLogColumns) {
        headers << ToQ(column);
    }
    grid = Theme::MakeListTable(headers, panel);
    grid->setObjectName(u"grid"_s);
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    btn_export = Theme::MakeLaidOutGlowButton(u"导出..."_s, panel);
    btn_export->setObjectName(u"btn_export"_s);
    btn_prune = Theme::MakeLaidOutGlowButton(u"清理旧记录..."_s, panel);
    btn_prune->setObjectName(u"btn_prune"_s);
    // Pruning works on the whole log, so a single vehicle's window does not offer it.
    btn_prune->setVisible(!m_plate);
    btn_close = Theme::MakeLaidOutGlowButton(u"关闭"_s, panel);
    btn_close->setObjectName(u"btn_close"_s);
    buttons->addStretch(1);
    buttons->addWidget(btn_export);
    buttons->addWidget(btn_prune);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    connect(btn_export, &QPushButton::clicked, this, [this] {
        const QString path = AskExportPath(this, u"导出定位记录"_s, u"定位记录"_s);
        // An empty path means the user cancelled the file dialog.
        if (!path.isEmpty()) {
            ShowMsg(u"提示"_s, exportTo(path));
        }
    });
    connect(btn_prune, &QPushButton::clicked, this, [this] {
        if (ShowConfirm(u"清理定位记录"_s, u"删除 %1 天以前的定位记录吗?"_s.arg(kKeepDays)) == mrOk) {
            ShowMsg(u"提示"_s, prune(kKeepDays));
        }
    });

    // query() runs last because it needs the grid and every filter widget built.
    FormCreate();
    setContent(panel);
    CompactCaption();
    HideMinimize();
    resizeToContent(QSize(kWidth, kHeight));
    query();
}

// In plate mode the filters are ignored. Otherwise each filter adds one condition: the trimmed
// plate text only if it is not empty, both days as day starts, and the source only when an index
// above 0 is chosen. For example, index 2 picks kSources[1], which is batch.
std::vector<Zentra::Watch::TLogEntry> TFormLocateLog::entries() const {
    if (m_plate) {
        return m_log.vehicle(*m_plate);
    }
    Zentra::Watch::TLogFilter filter;
    if (const QString plate = txt_plate->text().trimmed(); !plate.isEmpty()) {
        filter.plates.push_back(ToStd(plate));
    }
    filter.sinceDay = DayStart(date_from->date());
    filter.untilDay = DayStart(date_to->date());
    if (cmb_source->currentIndex() > 0) {
        filter.source = kSources[static_cast<std::size_t>(cmb_source->currentIndex() - 1)];
    }
    filter.outsideFlowOnly = cb_outside->isChecked();
    return m_log.query(filter);
}

void TFormLocateLog::query() {
    const std::vector<Zentra::Watch::TLogEntry> entries = this->entries();
    // Repaints are held off while every cell is replaced. clearContents drops the old items, and
    // setRowCount then fits the grid to the new entries.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(static_cast<int>(entries.size()));
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const auto cells = Zentra::Watch::LogCells(entries[row]);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            grid->setItem(static_cast<int>(row), static_cast<int>(column), new QTableWidgetItem(ToQ(cells[column])));
        }
    }
    grid->resizeColumnsToContents();
    grid->setUpdatesEnabled(true);
    lbl_count->setText(u"共 %1 条记录"_s.arg(entries.size()));
}

QString TFormLocateLog::exportTo(const QString& path) {
    // The entries are read again from the log with the filters as they stand now. If a filter was
    // changed without a new query, the export can differ from the rows on screen.
    const std::vector<Zentra::Watch::TLogEntry> entries = this->entries();
    std::string file = ToStd(path);
    // A name without a format FormatOf recognises gets ".xlsx" added, so "report" is written as
    // "report.xlsx".
    if (!Zentra::Exchange::FormatOf(file)) {
        file += ".xlsx";
    }
    std::string error;
    // On failure, ExportLog's error text is what the user is shown.
    if (!Zentra::Watch::ExportLog(entries, file, error)) {
        return ToQ(error);
    }
    return u"已导出 %1 条定位记录!"_s.arg(entries.size());
}

QString TFormLocateLog::prune(int days) {
    // A negative count reports a failed prune. The list is queried again in both cases, so it no
    // longer shows entries that were removed.
    const long long removed = m_log.prune(days);
    query();
    return removed < 0 ? u"清理定位记录失败"_s : u"已删除 %1 条定位记录"_s.arg(removed);
}
