// SPDX-License-Identifier: Apache-2.0
#include "editor/FormMobile.h"

#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "service/FleetStore.h"
#include "vehicle/VehicleRules.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Builds a modal dialog with three labelled rows: the current on-board mobile, a new one, and the
// new one repeated, each marked with a "*" and followed by two glow buttons. showMobile fills in
// the current number, empties both new fields and runs the dialog. btn_saveClick ends the dialog
// with mrOk only when the change rules accept the typed number and the repeat matches it.
// Otherwise refuse shows why and puts the focus back on the new number.
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 150;
constexpr int kLabelLeft = 8;
constexpr int kLabelWidth = 104;
// Edits start 4 pixels right of the labels, at 8 + 104 + 4 = 116, and end at 266, so the 12-pixel
// mark at 270 stays inside the 300-pixel panel.
constexpr int kEditLeft = kLabelLeft + kLabelWidth + 4;
constexpr int kEditWidth = 150;
constexpr int kRowTop = 18;
constexpr int kRowPitch = 32;
constexpr int kRowHeight = 22;
// The buttons sit one gap below the third row, at 18 + 3 × 32 + 6 = 120, so a 21-pixel button ends
// at 141, inside the 150-pixel panel.
constexpr int kButtonTop = kRowTop + 3 * kRowPitch + 6;

} // namespace

TFormMobile::TFormMobile(const Halvek::TFleetStore& fleet, QWidget* parent) : TFormBase(parent), m_fleet(fleet) {
    setObjectName(u"FormMobile"_s);
    setWindowTitle(u"修改随车手机号"_s);
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);

    pan_content = Theme::MakePanel(this, Theme::kPanel);
    pan_content->resize(kPanelWidth, kPanelHeight);

    // Each row names the members to fill, so one loop builds all three rows and writes its widgets
    // back into lbl_* and txt_*; with a 32-pixel pitch the rows start at 18, 50 and 82.
    const struct {
        QLabel** label;
        QLineEdit** edit;
        QString caption;
    } rows[] = {
        {&lbl_mobile, &txt_mobile, u"原随车手机:"_s},
        {&lbl_newmobile, &txt_newmobile, u"新随车手机:"_s},
        {&lbl_re_newmobile, &txt_re_newmobile, u"确认新随车手机:"_s},
    };
    int top = kRowTop;
    for (const auto& row : rows) {
        auto* label = new QLabel(row.caption, pan_content);
        label->setFont(Theme::SongFont(12));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(kLabelLeft, top, kLabelWidth, kRowHeight);
        *row.label = label;

        auto* edit = new QLineEdit(pan_content);
        edit->setFont(Theme::SongFont(12));
        edit->setFrame(false);
        edit->setStyleSheet(Theme::FormEditStyle());
        edit->setGeometry(kEditLeft, top, kEditWidth, kRowHeight);
        *row.edit = edit;

        auto* mark = new QLabel(u"*"_s, pan_content);
        mark->setFont(Theme::SongFont(14, true));
        Theme::SetTextColour(mark, Theme::kMark);
        mark->setGeometry(kEditLeft + kEditWidth + 4, top, 12, kRowHeight);
        top += kRowPitch;
    }
    txt_mobile->setReadOnly(true);
    // It can still be clicked into and copied from, but Tab skips it.
    txt_mobile->setFocusPolicy(Qt::ClickFocus);

    btn_save = Theme::MakeGlowButton(u"确定"_s, pan_content);
    btn_save->setGeometry(kPanelWidth / 2 - 70, kButtonTop, 60, 21);
    // Return in either new field runs the checks.
    btn_save->setDefault(true);
    btn_cancel = Theme::MakeGlowButton(u"取消"_s, pan_content);
    btn_cancel->setGeometry(kPanelWidth / 2 + 10, kButtonTop, 60, 21);
    connect(btn_save, &QPushButton::clicked, this, &TFormMobile::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFormMobile::btn_cancelClick);

    // txt_mobile is left out because ClickFocus takes no Tab, so Tab runs new, repeat, "确定", "取消".
    setTabOrder(txt_newmobile, txt_re_newmobile);
    setTabOrder(txt_re_newmobile, btn_save);
    setTabOrder(btn_save, btn_cancel);

    FormCreate();
    setContent(pan_content);
    setEndingButtons({btn_save, btn_cancel});
    CompactCaption();
    HideMinimize();
    resizeToContent(QSize(kPanelWidth, kPanelHeight));
}

TFormMobile::~TFormMobile() = default;

// Every call empties the two new fields, so a dialog shown again never offers an earlier attempt;
// the focus is set before exec so typing starts in the new number.
int TFormMobile::showMobile(const QString& mobile) {
    txt_mobile->setText(mobile);
    txt_newmobile->clear();
    txt_re_newmobile->clear();
    txt_newmobile->setFocus(Qt::OtherFocusReason);
    return exec();
}

void TFormMobile::btn_saveClick() {
    // The texts as typed: a space is part of the number and is compared.
    const std::string mobile = ToStd(txt_mobile->text());
    const QString newMobile = txt_newmobile->text();
    const std::string typed = ToStd(newMobile);
    // The duplicate lookup is an argument, so it runs on every click before the rules judge; a
    // refusal brings its own title and text.
    if (const auto refusal =
            Zentra::CheckMobileChange(mobile, typed, m_fleet.hasDuplicate(Halvek::kDuplicateAnyMobile, {}, typed))) {
        refuse(ToQ(refusal->title), ToQ(refusal->text));
        return;
    }
    // The repeat is compared only after the rules pass, so a refused number is reported before any
    // mismatch.
    if (txt_re_newmobile->text() != newMobile) {
        refuse(u"错误"_s, u"两次手机号码输入不一致!"_s);
        return;
    }
    done(mrOk);
}

void TFormMobile::btn_cancelClick() {
    done(mrCancel);
}

void TFormMobile::refuse(const QString& title, const QString& text) {
    ShowMsg(title, text);
    txt_newmobile->setFocus(Qt::OtherFocusReason);
}
