// SPDX-License-Identifier: Apache-2.0
#include "editor/FormCarType.h"

#include "frame/Text.h"
#include "frame/Theme.h"
#include "vehicle/Catalogue.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Five columns: one for each of groups 1 to 3 and two for the 28 makers.
constexpr int kColumns = 5;
constexpr int kColumnWidth = 104;
constexpr int kMargin = 12;
constexpr int kHeadingTop = 10;
constexpr int kBoxTop = 34;
constexpr int kRowPitch = 20;
// The tallest column: group 1, and the first maker column.
constexpr int kRows = 21;
// Makers 01 to 21 fill the first maker column, 22 to 27 and 99 the second.
constexpr std::size_t kMakersInFirstColumn = 21;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 21;

constexpr int kPanelWidth = 2 * kMargin + kColumns * kColumnWidth;
constexpr int kButtonTop = kBoxTop + kRows * kRowPitch + 10;
constexpr int kPanelHeight = kButtonTop + kButtonHeight + 12;

} // namespace

TFormCarType::TFormCarType(QWidget* parent) : TFormBase(parent) {
    setObjectName(u"FormCarType"_s);
    setWindowTitle(u"车型录入"_s);
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);

    buildLayout();

    FormCreate();
    setContent(pan_content);
    setEndingButtons({btn_OK, btn_cancel});
    CompactCaption();
    HideMinimize();
    resizeToContent(QSize(kPanelWidth, kPanelHeight));
}

TFormCarType::~TFormCarType() = default;

void TFormCarType::buildLayout() {
    pan_content = Theme::MakePanel(this, Theme::kPanel);
    pan_content->resize(kPanelWidth, kPanelHeight);

    const auto groups = Zentra::ModelGroups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Zentra::ModelGroup& group = groups[g];
        const int column = static_cast<int>(g);
        const int left = kMargin + column * kColumnWidth;

        QLabel* heading = new QLabel(ToQ(group.heading), pan_content);
        heading->setFont(Theme::SongFont(14, true));
        heading->move(left, kHeadingTop);
        heading->adjustSize();
        headings[g] = heading;
        if (group.required) {
            QLabel* mark = new QLabel(u"*"_s, pan_content);
            mark->setFont(Theme::SongFont(14, true));
            Theme::SetTextColour(mark, Theme::kMark);
            mark->move(left + heading->width() + 2, kHeadingTop);
            mark->adjustSize();
            marks[g] = mark;
        }

        // Created in catalogue order, so Tab walks the boxes group by group
        // in that order and then reaches the buttons made below.
        for (std::size_t i = 0; i < group.entries.size(); ++i) {
            const Zentra::ModelEntry& entry = group.entries[i];
            auto* tick = new QCheckBox(ToQ(entry.name), pan_content);
            tick->setObjectName(ToQ(entry.code));
            tick->setFont(Theme::SongFont(12));
            const bool secondColumn = group.number == 4 && i >= kMakersInFirstColumn;
            const int row = static_cast<int>(secondColumn ? i - kMakersInFirstColumn : i);
            tick->move(left + (secondColumn ? kColumnWidth : 0), kBoxTop + row * kRowPitch);
            tick->adjustSize();
            CM[g].push_back(tick);
            connect(tick, &QCheckBox::clicked, this, [this, g, tick] { modelBoxClick(g, tick); });
        }
    }

    btn_OK = Theme::MakeGlowButton(u"确定"_s, pan_content);
    btn_OK->setGeometry(kPanelWidth / 2 - kButtonWidth - 10, kButtonTop, kButtonWidth, kButtonHeight);
    // Return chooses from any tick box; a focused "放弃" still takes its own
    // Return, as every push button does.
    btn_OK->setDefault(true);
    btn_cancel = Theme::MakeGlowButton(u"放弃"_s, pan_content);
    btn_cancel->setGeometry(kPanelWidth / 2 + 10, kButtonTop, kButtonWidth, kButtonHeight);
    connect(btn_OK, &QPushButton::clicked, this, &TFormCarType::btn_OKClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFormCarType::btn_cancelClick);
}

int TFormCarType::showCarType(const TCarType& carType) {
    const QStringList codes = carType.codes.split(u',');
    // Four entries name a whole model: each group shows its entry and only
    // that. Anything else (the search passes no codes) keeps the ticks.
    if (codes.size() == static_cast<qsizetype>(CM.size())) {
        for (std::size_t g = 0; g < CM.size(); ++g) {
            const QString& code = codes[static_cast<qsizetype>(g)];
            for (QCheckBox* tick : CM[g]) {
                tick->setChecked(!code.isEmpty() && tick->objectName() == code);
            }
        }
    }
    CM[0].front()->setFocus(Qt::OtherFocusReason);
    return exec();
}

void TFormCarType::showEvent(QShowEvent* event) {
    // The picker is meant for the keyboard as much as for the mouse: show
    // where the focus is before the first Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    TFormBase::showEvent(event);
}

TCarType TFormCarType::getCarType() const {
    QStringList names;
    QStringList codes;
    for (std::size_t g = 0; g < CM.size(); ++g) {
        const auto entries = Zentra::ModelGroupEntries(static_cast<int>(g) + 1);
        QString code;
        for (std::size_t i = 0; i < CM[g].size(); ++i) {
            if (CM[g][i]->isChecked()) {
                code = ToQ(entries[i].code);
                names.append(ToQ(entries[i].name));
                break;
            }
        }
        codes.append(code);
    }
    return TCarType{names.join(u','), codes.join(u',')};
}

void TFormCarType::modelBoxClick(std::size_t group, QCheckBox* box) {
    if (!box->isChecked()) {
        return;
    }
    for (QCheckBox* tick : CM[group]) {
        if (tick != box) {
            tick->setChecked(false);
        }
    }
}

void TFormCarType::btn_OKClick() {
    done(mrOk);
}

void TFormCarType::btn_cancelClick() {
    done(mrCancel);
}

QCheckBox* TFormCarType::box(const QString& code) const {
    for (const auto& group : CM) {
        for (QCheckBox* tick : group) {
            if (tick->objectName() == code) {
                return tick;
            }
        }
    }
    return nullptr;
}
