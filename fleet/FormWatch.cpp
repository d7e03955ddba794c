// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormWatch.h"

#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "watch/Watch.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

TFormWatch::TFormWatch(Zentra::Watch::TWatchScheduler& scheduler, std::vector<std::string> selected, QWidget* parent)
    : TFormBase(parent), m_scheduler(scheduler), m_plates(std::move(selected)) {
    setObjectName(u"FormWatch"_s);
    setWindowTitle(u"定时定位"_s);
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);
    // An empty result means no watch is stored: every field below then takes its default, and
    // btn_stop stays hidden.
    const std::optional<Zentra::Watch::TWatchSettings> kept = m_scheduler.settings();
    // A watch already set keeps its own vehicles unless others are selected.
    if (m_plates.empty() && kept && !kept->registered) {
        // A kept watch over all registered vehicles keeps no plates to reuse, so with nothing
        // selected m_plates stays empty and rb_selected is disabled.
        m_plates = kept->plates;
    }

    auto* panel = Theme::MakePanel(this, Theme::kPanel);
    auto* layout = new QVBoxLayout(panel);
    auto* form = new QFormLayout;
    rb_selected = new QRadioButton(u"选中的车辆 (%1 辆)"_s.arg(m_plates.size()), panel);
    rb_selected->setObjectName(u"rb_selected"_s);
    rb_selected->setEnabled(!m_plates.empty());
    rb_registered = new QRadioButton(u"全部已注册车辆"_s, panel);
    rb_registered->setObjectName(u"rb_registered"_s);
    (m_plates.empty() || (kept && kept->registered) ? rb_registered : rb_selected)->setChecked(true);
    // One radio is already checked. rb_registered is checked when there are no plates or the kept
    // watch was over registered vehicles; otherwise rb_selected is. For example, 2 selected plates
    // against a kept registered watch still start on rb_registered.
    auto* which = new QVBoxLayout;
    which->addWidget(rb_selected);
    which->addWidget(rb_registered);
    form->addRow(u"车辆:"_s, which);

    spin_every = new QSpinBox(panel);
    spin_every->setObjectName(u"spin_every"_s);
    // The bounds are the scheduler's own constants, so the box offers nothing outside them; each
    // step is 30 minutes.
    spin_every->setRange(Zentra::Watch::kMinEveryMinutes, Zentra::Watch::kMaxEveryMinutes);
    spin_every->setSingleStep(30);
    spin_every->setSuffix(u" 分钟"_s);
    // With no kept watch, the defaults are every 240 minutes between hour 6 and hour 22, with a
    // budget of 0.
    spin_every->setValue(kept ? kept->everyMinutes : 240);
    form->addRow(u"每隔:"_s, spin_every);

    spin_from = new QSpinBox(panel);
    spin_from->setObjectName(u"spin_from"_s);
    spin_from->setRange(0, 23);
    spin_from->setSuffix(u" 时"_s);
    spin_from->setValue(kept ? kept->fromHour : 6);
    spin_to = new QSpinBox(panel);
    spin_to->setObjectName(u"spin_to"_s);
    // spin_to runs from 1 to 24 and spin_from from 0 to 23, and the two boxes do not check each
    // other: a refusal about the hours comes back as WatchSetting::hours and focuses spin_from.
    spin_to->setRange(1, 24);
    spin_to->setSuffix(u" 时"_s);
    spin_to->setValue(kept ? kept->toHour : 22);
    auto* hours = new QHBoxLayout;
    hours->addWidget(spin_from);
    hours->addWidget(new QLabel(u"到"_s, panel));
    hours->addWidget(spin_to);
    form->addRow(u"时段:"_s, hours);

    spin_budget = new QDoubleSpinBox(panel);
    spin_budget->setObjectName(u"spin_budget"_s);
    spin_budget->setRange(0, 100000);
    spin_budget->setDecimals(2);
    spin_budget->setSingleStep(1);
    spin_budget->setSuffix(u" 元"_s);
    // budgetFen counts hundredths, and the box shows them with two decimals: 1250 becomes 12.50.
    spin_budget->setValue(kept ? static_cast<double>(kept->budgetFen) / 100.0 : 0.0);
    form->addRow(u"每天最多花费:"_s, spin_budget);
    layout->addLayout(form);

    // The status text is read once, here; nothing in this form refreshes it.
    lbl_status = new QLabel(ToQ(m_scheduler.statusText()), panel);
    lbl_status->setObjectName(u"lbl_status"_s);
    layout->addWidget(lbl_status);

    auto* buttons = new QHBoxLayout;
    btn_save = Theme::MakeLaidOutGlowButton(u"保存"_s, panel);
    btn_save->setObjectName(u"btn_save"_s);
    btn_stop = Theme::MakeLaidOutGlowButton(u"停止定时定位"_s, panel);
    btn_stop->setObjectName(u"btn_stop"_s);
    btn_stop->setVisible(kept.has_value());
    btn_cancel = Theme::MakeLaidOutGlowButton(u"取消"_s, panel);
    btn_cancel->setObjectName(u"btn_cancel"_s);
    buttons->addStretch(1);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_stop);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    connect(btn_save, &QPushButton::clicked, this, [this] {
        // A refusal keeps the dialog open, shows its reason and focuses the field it names; only a
        // save that is not refused closes the dialog.
        if (const std::optional<Zentra::Watch::TWatchRefusal> refused = save()) {
            ShowMsg(u"提示"_s, ToQ(refused->why));
            focusOn(refused->setting);
            return;
        }
        done(mrOk);
    });
    connect(btn_stop, &QPushButton::clicked, this, [this] {
        // Stop clears the scheduler without reading any field, so edits made in the dialog are
        // dropped.
        m_scheduler.clear();
        done(mrOk);
    });
    connect(btn_cancel, &QPushButton::clicked, this, &TFormBase::reject);

    FormCreate();
    setContent(panel);
    CompactCaption();
    HideMinimize();
    // expandedTo keeps the size at least 360 by 240, whatever the panel's size hint asks for.
    resizeToContent(panel->sizeHint().expandedTo(QSize(360, 240)));
    btn_save->setDefault(true);
}

std::optional<Zentra::Watch::TWatchRefusal> TFormWatch::save() {
    Zentra::Watch::TWatchSettings settings;
    // The radio decides the vehicles: with rb_registered checked, plates stays empty whatever
    // m_plates holds.
    settings.registered = rb_registered->isChecked();
    if (!settings.registered) {
        settings.plates = m_plates;
    }
    settings.everyMinutes = spin_every->value();
    settings.fromHour = spin_from->value();
    settings.toHour = spin_to->value();
    // llround rather than truncation: 0.29 times 100 comes out as 28.999… in floating point, which
    // rounds to 29 fen instead of dropping to 28.
    settings.budgetFen = std::llround(spin_budget->value() * 100.0);
    return m_scheduler.setSettings(settings);
}

void TFormWatch::focusOn(Zentra::Watch::WatchSetting setting) {
    using Zentra::Watch::WatchSetting;
    QAbstractSpinBox* spin = nullptr;
    switch (setting) {
    // Vehicles: the checked radio takes the focus, and there is no text to select.
    case WatchSetting::vehicles:
        (rb_selected->isChecked() ? rb_selected : rb_registered)->setFocus(Qt::OtherFocusReason);
        return;
    case WatchSetting::interval:
        spin = spin_every;
        break;
    case WatchSetting::hours:
        spin = spin_from;
        break;
    case WatchSetting::budget:
        spin = spin_budget;
        break;
    case WatchSetting::none:
        return;
    }
    // Each case that breaks out of the switch has set spin, so it is not null here.
    spin->setFocus(Qt::OtherFocusReason);
    spin->selectAll();
}
