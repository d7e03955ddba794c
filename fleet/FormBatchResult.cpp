// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormBatchResult.h"

#include "exchange/Sheet.h"
#include "fleet/ExchangeActions.h"
#include "fleet/FormImport.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "frame/Theme.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Buttons sit 30 px above the bottom (350); the grid runs from 30 with height 350-38, ending 8 px
// above them.
constexpr int kPanelWidth = 560;
constexpr int kPanelHeight = 380;
constexpr int kButtonTop = kPanelHeight - 30;

// A line's kind, kept in its first cell, in cmb_show's order after 全部.
enum Kind { kSucceeded = 1, kFailed = 2, kUnsent = 3 };

} // namespace

// Any value outside the three cases gives an empty title.
QString TFormBatchResult::Title(Halvek::BatchAction action) {
    switch (action) {
    case Halvek::BatchAction::locate:
        return u"批量定位结果"_s;
    case Halvek::BatchAction::authorise:
        return u"定位授权短信发送结果"_s;
    case Halvek::BatchAction::remove:
        return u"批量删除结果"_s;
    }
    return {};
}

TFormBatchResult::TFormBatchResult(Halvek::BatchAction action, const Halvek::TBatchResult& result, QWidget* parent)
    : TFormBase(parent) {
    setObjectName(u"FormBatchResult"_s);
    setWindowTitle(Title(action));
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);
    auto* panel = Theme::MakePanel(this, Theme::kPanel);
    panel->resize(kPanelWidth, kPanelHeight);

    // Each vehicle lands in the first matching bucket, checked in this order: held back,
    // cancelled, succeeded, failed. So held back wins over a cancelled result.
    long long succeeded = 0;
    long long failed = 0;
    long long stopped = 0;
    long long heldBack = 0;
    for (const Halvek::TBatchOutcome& outcome : result.vehicles) {
        if (outcome.heldBack) {
            ++heldBack;
        } else if (outcome.result.cancelled) {
            ++stopped;
        } else if (outcome.result.success) {
            ++succeeded;
        } else {
            ++failed;
        }
        // A vehicle whose request went out and whose answer was lost may
        // have been acted on: it is not offered again.
        const bool unsent = outcome.result.cancelled && !outcome.sent;
        // The retry list takes failures, cancels that were never sent, and held-back vehicles; a
        // plate appears once, in first-seen order.
        if ((!outcome.result.success && !outcome.result.cancelled) || unsent || outcome.heldBack) {
            if (std::find(m_retry.begin(), m_retry.end(), outcome.plate) == m_retry.end()) {
                m_retry.push_back(outcome.plate);
            }
        }
    }
    lbl_summary = new QLabel(panel);
    lbl_summary->setObjectName(u"lbl_summary"_s);
    lbl_summary->setFont(Theme::SongFont(12));
    lbl_summary->setGeometry(8, 6, kPanelWidth - 16, 20);
    // Example: 5 vehicles, 3 succeeded, 1 failed, 1 held back gives "共 5 辆: 成功 3 辆, 失败 1 辆, 1
    // 辆未发送: 账户余额不足"; cancel and held-back parts appear only when nonzero.
    QString summary = u"共 %1 辆: 成功 %2 辆, 失败 %3 辆"_s.arg(result.vehicles.size()).arg(succeeded).arg(failed);
    if (stopped > 0) {
        summary += u", 已取消 %1 辆"_s.arg(stopped);
    }
    if (heldBack > 0) {
        summary += u", %1 辆未发送: 账户余额不足"_s.arg(heldBack);
    }
    lbl_summary->setText(summary);
    // Narrowed by 110 px to leave room for the 100 px combo and its margin at the right.
    lbl_summary->resize(kPanelWidth - 16 - 110, 20);
    cmb_show = new QComboBox(panel);
    cmb_show->setObjectName(u"cmb_show"_s);
    cmb_show->addItems({u"全部"_s, u"成功"_s, u"失败"_s, u"未发送"_s});
    cmb_show->setGeometry(kPanelWidth - 8 - 100, 4, 100, 22);
    // The combo's index is passed straight to showKind as the kind, so the item order must match
    // Kind.
    connect(cmb_show, &QComboBox::currentIndexChanged, this, &TFormBatchResult::showKind);

    grid = Theme::MakeListTable({u"车牌号码"_s, u"结果"_s}, panel);
    grid->setObjectName(u"grid"_s);
    grid->setGeometry(8, 30, kPanelWidth - 16, kButtonTop - 38);
    grid->setColumnWidth(0, 120);
    grid->setRowCount(static_cast<int>(result.vehicles.size()));
    for (std::size_t i = 0; i < result.vehicles.size(); ++i) {
        const Halvek::TBatchOutcome& outcome = result.vehicles[i];
        const QString texts[] = {ToQ(outcome.plate), ToQ(Halvek::BatchOutcomeText(action, outcome))};
        const bool unsent = outcome.heldBack || (outcome.result.cancelled && !outcome.sent);
        // A cancel whose request went out is filed as kFailed here, while the summary counts it as
        // cancelled.
        const int kind = outcome.result.success ? kSucceeded : unsent ? kUnsent : kFailed;
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The kind is stored on both cells, but showKind reads only column 0.
            item->setData(Qt::UserRole, kind);
            item->setToolTip(texts[c]);
            // A failure stands out as a refused import row does.
            if (!outcome.result.success && !outcome.result.cancelled) {
                item->setBackground(TFormImport::kRefusedBackground);
            }
            grid->setItem(static_cast<int>(i), c, item);
        }
    }

    btn_export = Theme::MakeGlowButton(u"导出..."_s, panel);
    btn_export->setObjectName(u"btn_export"_s);
    btn_export->setGeometry(8, kButtonTop, 70, 21);
    btn_export->setAutoDefault(false);
    // An empty path means the dialog was dismissed; otherwise the message box shows exportTo's
    // result or its error text.
    connect(btn_export, &QPushButton::clicked, this, [this] {
        const QString path = AskExportPath(this, u"导出结果"_s, windowTitle());
        if (!path.isEmpty()) {
            ShowMsg(u"提示"_s, exportTo(path));
        }
    });
    btn_retry = Theme::MakeGlowButton(u"重试失败"_s, panel);
    btn_retry->setObjectName(u"btn_retry"_s);
    btn_retry->setGeometry(kPanelWidth / 2 - 80, kButtonTop, 70, 21);
    // With nothing to retry the button is hidden, and the close button below moves to the centre.
    btn_retry->setVisible(!m_retry.empty());
    btn_retry->setAutoDefault(false);
    // Ends exec() with mrRetry; the caller then reads RetryPlates().
    connect(btn_retry, &QPushButton::clicked, this, [this] { done(mrRetry); });
    btn_close = Theme::MakeGlowButton(u"关闭"_s, panel);
    btn_close->setObjectName(u"btn_close"_s);
    // Centre is 280: alone, the 70 px close button sits at 245; with retry at 200, close moves to
    // 290.
    btn_close->setGeometry(m_retry.empty() ? kPanelWidth / 2 - 35 : kPanelWidth / 2 + 10, kButtonTop, 70, 21);
    // Return closes as Esc does: the list is read, not answered.
    btn_close->setDefault(true);
    connect(btn_close, &QPushButton::clicked, this, &TFormBatchResult::Img_closeClick);

    FormCreate();
    setContent(panel);
    CompactCaption();
    HideMinimize();
    resizeToContent(QSize(kPanelWidth, kPanelHeight));
    btn_close->setFocus();
}

void TFormBatchResult::showKind(int kind) {
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Kind 0 shows every row; otherwise a row shows only if its stored kind matches.
        grid->setRowHidden(row, kind != 0 && grid->item(row, 0)->data(Qt::UserRole).toInt() != kind);
    }
}

QString TFormBatchResult::exportTo(const QString& path) const {
    std::string file = ToStd(path);
    // A name with no recognised format gets ".xlsx" added: "results" is written as "results.xlsx".
    std::optional<Zentra::Exchange::Format> format = Zentra::Exchange::FormatOf(file);
    if (!format) {
        file += ".xlsx";
        format = Zentra::Exchange::Format::xlsx;
    }
    std::string error;
    const std::unique_ptr<Zentra::Exchange::SheetWriter> writer =
        Zentra::Exchange::OpenSheetWriter(file, *format, error);
    // Failures come back as text for the message box, like the success line.
    if (!writer) {
        return ToQ(error);
    }
    writer->addRow(std::array<std::string, 2>{"车牌号码", "结果"});
    long long written = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Only rows the current filter shows are written, so the export follows cmb_show.
        if (!grid->isRowHidden(row)) {
            writer->addRow(
                std::array<std::string, 2>{ToStd(grid->item(row, 0)->text()), ToStd(grid->item(row, 1)->text())});
            ++written;
        }
    }
    if (!writer->finish(error)) {
        return ToQ(error);
    }
    // The count excludes the header row.
    return u"已导出 %1 辆车的结果!"_s.arg(written);
}
