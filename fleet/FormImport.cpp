// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormImport.h"

#include "exchange/Sheet.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "protocol/Result.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPanelWidth = 760;
constexpr int kPanelHeight = 460;
constexpr int kButtonTop = kPanelHeight - 30;

// Shown for rows that were ready but had no saved answer once sending ended, for example after 取消.
const QString kNotSent = u"未发送(已取消)"_s;

} // namespace

// Also used by TFormBatchResult to tint failed vehicles.
const QColor TFormImport::kRefusedBackground{0xFF, 0xD6, 0xD0};

TFormImport::TFormImport(const Halvek::TFleetOperations& fleet, Zentra::Exchange::ImportPlan plan, QWidget* parent)
    : TFormBase(parent), m_fleet(fleet), m_plan(std::move(plan)) {
    setObjectName(u"FormImport"_s);
    setWindowTitle(u"导入车辆"_s);
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);
    auto* panel = Theme::MakePanel(this, Theme::kPanel);
    panel->resize(kPanelWidth, kPanelHeight);

    lbl_summary = new QLabel(panel);
    lbl_summary->setFont(Theme::SongFont(12));
    lbl_summary->setGeometry(8, 6, kPanelWidth - 16, 20);

    grid = Theme::MakeListTable({u"行号"_s, u"车牌号码"_s, u"司机信息"_s, u"随车手机"_s, u"状态"_s}, panel);
    grid->setGeometry(8, 30, kPanelWidth - 16, kButtonTop - 38);

    cb_update = new QCheckBox(u"更新已有车辆"_s, panel);
    cb_update->setObjectName(u"cb_update"_s);
    cb_update->setFont(Theme::SongFont(12));
    cb_update->setGeometry(8, kButtonTop, 140, 21);
    // Stays hidden until setReplanner supplies a replanner.
    cb_update->hide();
    connect(cb_update, &QCheckBox::toggled, this, &TFormImport::cb_updateClick);

    btn_import = Theme::MakeGlowButton(u"导入"_s, panel);
    btn_import->setGeometry(kPanelWidth / 2 - 110, kButtonTop, 70, 21);
    btn_save = Theme::MakeGlowButton(u"保存报告"_s, panel);
    btn_save->setGeometry(kPanelWidth / 2 - 35, kButtonTop, 70, 21);
    // Shown only once rows have been sent; fillRows swaps it with btn_import.
    btn_save->hide();
    btn_close = Theme::MakeGlowButton(u"关闭"_s, panel);
    btn_close->setGeometry(kPanelWidth / 2 + 40, kButtonTop, 70, 21);
    connect(btn_import, &QPushButton::clicked, this, &TFormImport::btn_importClick);
    connect(btn_save, &QPushButton::clicked, this, &TFormImport::btn_saveClick);
    connect(btn_close, &QPushButton::clicked, this, &TFormImport::Img_closeClick);

    FormCreate();
    setContent(panel);
    CompactCaption();
    HideMinimize();
    resizeToContent(QSize(kPanelWidth, kPanelHeight));
    // Runs last because it sets the visibility of the buttons and checkbox created above.
    fillRows();
}

void TFormImport::setReplanner(Replanner replanner) {
    m_replanner = std::move(replanner);
    // Visible only when there is a replanner and nothing has been sent yet.
    cb_update->setVisible(m_replanner != nullptr && !m_sent);
}

void TFormImport::cb_updateClick(bool update) {
    if (m_sent || !m_replanner) {
        return;
    }
    // Rebuilds the plan with or without updates; a plan with ok false is dropped and the old plan
    // kept, but the grid is refilled either way.
    Zentra::Exchange::ImportPlan plan = m_replanner(update);
    if (plan.ok) {
        m_plan = std::move(plan);
    }
    fillRows();
}

QStringList TFormImport::showImport() {
    // Returns only plates saved as new vehicles, not updates; it is empty if the form closes
    // without importing.
    exec();
    return m_saved;
}

QString TFormImport::statusOf(const Zentra::Exchange::ImportRow& row) const {
    // Checked in order: refusal, unchanged, saved, sent but unsaved, ready. An update reads "更新:
    // …" before sending and "已更新: …" once saved.
    if (!row.refusal.empty()) {
        return ToQ(Zentra::Exchange::OneLine(row.refusal));
    }
    if (row.skipped()) {
        return ToQ(Zentra::Exchange::kUnchanged);
    }
    // An update names what it changes, old → new, before and after sending.
    const QString changes = row.update ? u"更新: "_s + ToQ(Zentra::Exchange::ChangesText(row)) : QString();
    if (row.saved) {
        return row.update ? u"已"_s + changes : ToQ(Zentra::Exchange::kSaved);
    }
    if (m_sent) {
        return kNotSent;
    }
    return row.update ? changes : ToQ(Zentra::Exchange::kReady);
}

void TFormImport::fillRows() {
    const auto& rows = m_plan.rows;
    // Each fill replaces every item, so a replan or send redraws all rows.
    grid->setRowCount(static_cast<int>(rows.size()));
    long long saved = 0;
    long long refused = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const QString texts[] = {QString::number(row.number), ToQ(row.car.plate_number), ToQ(row.car.driver_name),
                                 ToQ(row.car.locate_number), statusOf(row)};
        const bool refusedRow = !row.refusal.empty();
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (refusedRow) {
                item->setBackground(kRefusedBackground);
            }
            // A long reason shows whole in the tooltip.
            item->setToolTip(texts[c]);
            grid->setItem(static_cast<int>(i), c, item);
        }
        saved += row.saved ? 1 : 0;
        refused += row.refusal.empty() ? 0 : 1;
    }
    const long long skipped = m_plan.skipped();
    const QString skippedText = skipped > 0 ? u", 没有变化 %1 行"_s.arg(skipped) : QString();
    // Before sending the summary counts what would happen; after, what did. Skipped rows add a
    // note in both.
    if (m_sent) {
        lbl_summary->setText(u"已保存 %1 辆, 拒绝 %2 辆"_s.arg(saved).arg(refused) + skippedText);
    } else {
        lbl_summary->setText(
            u"共 %1 行: 可以导入 %2 行, 将被拒绝 %3 行"_s.arg(rows.size()).arg(m_plan.ready()).arg(refused) +
            skippedText);
    }
    cb_update->setVisible(m_replanner != nullptr && !m_sent);
    btn_import->setVisible(!m_sent);
    // With no ready rows there is nothing to send, so import is disabled.
    btn_import->setEnabled(!m_sent && m_plan.ready() > 0);
    btn_save->setVisible(m_sent);
}

void TFormImport::btn_importClick() {
    if (m_sent) {
        return;
    }
    // The ready rows count, used as the progress total.
    const long long total = m_plan.ready();
    RequestText text{u"正在导入车辆..."_s, u"正在导入车辆: %1/%2"_s, true};
    // Six rows at a time; "取消" ends the sending: the rows sent get their
    // answers, the others stay unsent (the same file can be imported again:
    // the saved ones then count as duplicates, or as updates without a
    // change).
    RunRequestWithProgress(
        [&](RequestProgress& progress) {
            // Reports 0 first so the progress shows before the first answer arrives.
            progress.report(0, total);
            return Zentra::Exchange::SendRows(
                m_fleet.session(), m_plan, [&progress](long long done, long long all) { progress.report(done, all); });
        },
        this, text);
    // Set even after a cancel: the form turns into a report, and a second click returns at the
    // top.
    m_sent = true;
    // Hands each saved outcome to the fleet operations.
    for (Halvek::TSaveOutcome& save : Zentra::Exchange::TakeSaved(m_plan)) {
        m_fleet.apply(save);
    }
    QStringList updated;
    // Splits saved rows into updates and new vehicles; only new ones go to m_saved.
    for (const auto& row : m_plan.rows) {
        if (row.saved) {
            (row.update ? updated : m_saved) << ToQ(row.car.plate_number);
        }
    }
    fillRows();
    emit rowsSaved(m_saved, updated);
}

QString TFormImport::saveReport(const QString& path) const {
    std::string error;
    // Always CSV, whatever the chosen extension.
    auto writer = Zentra::Exchange::OpenSheetWriter(ToStd(path), Zentra::Exchange::Format::csv, error);
    if (!writer) {
        return ToQ(error);
    }
    // The number and status columns are not vehicle columns: an import of
    // the mended report passes them by.
    std::vector<std::string> header{"行号", "状态"};
    // Header: row number and status, then the vehicle columns; each row below carries its original
    // cells.
    header.insert(header.end(), Zentra::Exchange::kColumns.begin(), Zentra::Exchange::kColumns.end());
    writer->addRow(header);
    for (const auto& row : m_plan.rows) {
        std::vector<std::string> cells{std::to_string(row.number), ToStd(statusOf(row))};
        cells.insert(cells.end(), row.cells.begin(), row.cells.end());
        writer->addRow(cells);
    }
    // An empty string means success, which btn_saveClick tests.
    return writer->finish(error) ? QString() : ToQ(error);
}

void TFormImport::btn_saveClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, u"保存导入报告"_s, DesktopDir() + u"/导入报告.csv"_s, u"CSV 文件 (*.csv)"_s);
    if (path.isEmpty()) {
        return;
    }
    const QString error = saveReport(path);
    ShowMsg(u"提示"_s, error.isEmpty() ? u"导入报告已保存!"_s : error);
}
