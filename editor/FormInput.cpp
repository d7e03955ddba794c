// SPDX-License-Identifier: Apache-2.0
#include "editor/FormInput.h"

#include "aids/FormArea.h"
#include "editor/FormCarType.h"
#include "editor/FormMobile.h"
#include "editor/InputKeypads.h"
#include "editor/Locate.h"
#include "editor/ValueMenu.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/KeyTyping.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "service/FleetOperations.h"
#include "service/VehicleRequests.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <QAction>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The rows: marks and labels on the left, fields from kFieldLeft to kRight
// less whatever buttons and units stand at their end.
constexpr int kContentWidth = 432;
constexpr int kLabelLeft = 14;
constexpr int kLabelWidth = 66;
constexpr int kFieldLeft = 86;
constexpr int kRight = 404;
constexpr int kMarkLeft = kRight + 4;
constexpr int kRowTop = 10;
constexpr int kRowPitch = 28;
constexpr int kRowHeight = 22;
constexpr int kButtonWidth = 50;
constexpr int kButtonGap = 4;
constexpr int kUnitWidth = 22;
constexpr int kMemoHeight = 72;
constexpr int kBottomButtonWidth = 64;
// "车辆定位" takes the place of "保存" in view mode: one pitch to the right.
constexpr int kBottomButtonPitch = 68;
constexpr int kBottomButtonHeight = 26;

constexpr int rowTop(int row) {
    return kRowTop + row * kRowPitch;
}

// Rows in their order; the memo and the buttons follow the volume.
enum Row {
    kRowMobile,
    kRowCode,
    kRowLocal,
    kRowDriver,
    kRowGender,
    kRowDriverCode,
    kRowFlow,
    kRowModel,
    kRowLength,
    kRowWidth,
    kRowHeight_,
    kRowTonnage,
    kRowVolume,
    kRowMemo,
};

constexpr int kMemoTop = rowTop(kRowMemo) - kRowPitch + kRowHeight + 6;
constexpr int kButtonTop = kMemoTop + kMemoHeight + 12;
// The numeric keypad below the volume must still fit in the window.
constexpr int kContentHeight = std::max(kButtonTop + kBottomButtonHeight + 12, rowTop(kRowVolume) + kRowHeight + 128);

} // namespace

TFormInput::TFormInput(const Halvek::TFleetOperations& fleet, QWidget* parent) : TFormBase(parent), m_fleet(fleet) {
    setObjectName(u"FormInput"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setPlacement(Placement::CentreOnScreen);
    buildLayout();
    buildKeypads();
    setTabStops();

    MenuLength = TValueMenu::Lengths(this);
    MenuTonnage = TValueMenu::Tonnages(this);
    connect(btn_save, &QPushButton::clicked, this, &TFormInput::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFormInput::btn_cancelClick);
    connect(btn_check, &QPushButton::clicked, this, &TFormInput::btn_checkClick);
    connect(btn_flow_choose, &QPushButton::clicked, this, &TFormInput::btn_flow_chooseClick);
    connect(btn_flow_del, &QPushButton::clicked, this, &TFormInput::btn_flow_delClick);
    connect(btn_mobile, &QPushButton::clicked, this, &TFormInput::btn_mobileClick);
    connect(btn_model, &QPushButton::clicked, this, &TFormInput::btn_modelClick);
    connect(btn_length, &QPushButton::clicked, this, &TFormInput::btn_lengthClick);
    connect(btn_tonnage, &QPushButton::clicked, this, &TFormInput::btn_tonnageClick);
    connect(MenuLength, &QMenu::triggered, this, &TFormInput::MenuLengthClick);
    connect(MenuTonnage, &QMenu::triggered, this, &TFormInput::MenuTonnageClick);

    CompactCaption();
    HideMinimize();
    setContent(pan_content);
    setEndingButtons({btn_check, btn_save, btn_cancel});
    resizeToContent(QSize(kContentWidth, kContentHeight));
    FormCreate();
}

TFormInput::~TFormInput() = default;

void TFormInput::buildLayout() {
    pan_content = Theme::MakePanel(this, Theme::kPanel);
    pan_content->resize(kContentWidth, kContentHeight);
    // One sheet for every field of the window, the read-only colour included.
    pan_content->setStyleSheet(Theme::FormEditStyle());

    // The field made after a label is named by it for a screen reader
    // (without the spaces that spread a two-character caption).
    QString lastCaption;
    auto label = [this, &lastCaption](int row, const QString& caption, bool marked) {
        lastCaption = QString(caption).remove(u' ');
        auto* text = new QLabel(caption, pan_content);
        text->setFont(Theme::SongFont(12));
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setGeometry(kLabelLeft, rowTop(row), kLabelWidth, kRowHeight);
        if (marked) {
            auto* mark = new QLabel(u"*"_s, pan_content);
            mark->setFont(Theme::SongFont(14, true));
            Theme::SetTextColour(mark, Theme::kMark);
            mark->setGeometry(kMarkLeft, rowTop(row), 12, kRowHeight);
        }
        return text;
    };
    auto edit = [this, &lastCaption](QLineEdit* field, int row, int right) {
        field->setParent(pan_content);
        field->setAccessibleName(lastCaption);
        field->setFont(Theme::SongFont(12));
        field->setFrame(false);
        field->setGeometry(kFieldLeft, rowTop(row), right - kFieldLeft, kRowHeight);
        return field;
    };
    auto button = [this](const QString& caption, int row, int right) {
        QPushButton* pressed = Theme::MakeGlowButton(caption, pan_content);
        pressed->setGeometry(right - kButtonWidth, rowTop(row), kButtonWidth, kRowHeight);
        return pressed;
    };
    auto unit = [this](const QString& caption, const QLineEdit* field) {
        auto* text = new QLabel(caption, pan_content);
        text->setFont(Theme::SongFont(12));
        text->setGeometry(field->geometry().right() + 5, field->y(), kUnitWidth, kRowHeight);
        return text;
    };
    constexpr int kOneButton = kRight - kButtonWidth - kButtonGap;
    constexpr int kTwoButtons = kOneButton - kButtonWidth - kButtonGap;
    constexpr int kUnitRow = kOneButton - kUnitWidth - 4;

    // Created in row order, which is also the order Tab follows.
    label(kRowMobile, u"随车手机"_s, true);
    txt_mobile = edit(new QLineEdit, kRowMobile, kOneButton);
    btn_mobile = button(u"修改"_s, kRowMobile, kRight);

    label(kRowCode, u"车牌号码"_s, true);
    txt_code = static_cast<TCompanionEdit*>(edit(new TCompanionEdit, kRowCode, kRight));

    lbl_local = label(kRowLocal, u"当前位置"_s, false);
    txt_local = static_cast<TCompanionEdit*>(edit(new TCompanionEdit, kRowLocal, kRight));

    label(kRowDriver, u"随车司机"_s, true);
    txt_driver = edit(new QLineEdit, kRowDriver, kRight);

    label(kRowGender, u"司机性别"_s, false);
    rb_m = new QRadioButton(u"男"_s, pan_content);
    rb_f = new QRadioButton(u"女"_s, pan_content);
    for (QRadioButton* gender : {rb_m, rb_f}) {
        gender->setFont(Theme::SongFont(12));
    }
    rb_m->setGeometry(kFieldLeft, rowTop(kRowGender), 50, kRowHeight);
    rb_f->setGeometry(kFieldLeft + 60, rowTop(kRowGender), 50, kRowHeight);
    rb_m->setChecked(true);

    label(kRowDriverCode, u"身份证号"_s, false);
    txt_driverCode = edit(new QLineEdit, kRowDriverCode, kRight);

    label(kRowFlow, u"期望流向"_s, true);
    txt_flow = static_cast<TCompanionEdit*>(edit(new TCompanionEdit, kRowFlow, kTwoButtons));
    btn_flow_choose = button(u"选择"_s, kRowFlow, kOneButton);
    btn_flow_del = button(u"清除"_s, kRowFlow, kRight);

    label(kRowModel, u"车    型"_s, true);
    txt_model = static_cast<TCompanionEdit*>(edit(new TCompanionEdit, kRowModel, kOneButton));
    btn_model = button(u"选择"_s, kRowModel, kRight);

    label(kRowLength, u"车    长"_s, true);
    txt_length = edit(new QLineEdit, kRowLength, kUnitRow);
    lbl_lengthUnit = unit(u"米"_s, txt_length);
    btn_length = button(u"选择"_s, kRowLength, kRight);

    label(kRowWidth, u"车    宽"_s, false);
    txt_width = edit(new QLineEdit, kRowWidth, kUnitRow);
    unit(u"米"_s, txt_width);

    label(kRowHeight_, u"车    高"_s, false);
    txt_height = edit(new QLineEdit, kRowHeight_, kUnitRow);
    unit(u"米"_s, txt_height);

    label(kRowTonnage, u"吨    位"_s, true);
    txt_tonnage = edit(new QLineEdit, kRowTonnage, kUnitRow);
    lbl_tonnageUnit = unit(u"吨"_s, txt_tonnage);
    btn_tonnage = button(u"选择"_s, kRowTonnage, kRight);

    label(kRowVolume, u"容    积"_s, false);
    txt_volume = edit(new QLineEdit, kRowVolume, kUnitRow);
    unit(u"方"_s, txt_volume);
    // Width, height and volume take a number as it is typed (or put there by
    // the keypad): up to four digits and two decimals, nothing else.
    for (QLineEdit* number : {txt_width, txt_height, txt_volume}) {
        number->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,4}(\\.\\d{0,2})?"_s), number));
    }

    auto* memoLabel = label(kRowMemo, u"备    注"_s, false);
    memoLabel->move(kLabelLeft, kMemoTop);
    txt_memo = new QPlainTextEdit(pan_content);
    txt_memo->setAccessibleName(lastCaption);
    txt_memo->setFont(Theme::SongFont(12));
    txt_memo->setFrameShape(QFrame::NoFrame);
    txt_memo->setGeometry(kFieldLeft, kMemoTop, kRight - kFieldLeft, kMemoHeight);
    // Tab goes on to the buttons; a tab character is no use in a remark.
    txt_memo->setTabChangesFocus(true);

    txt_local_status = new QLineEdit(pan_content);
    txt_local_status->hide();
    txt_local_status->setFocusPolicy(Qt::NoFocus);

    btn_cancel = Theme::MakeGlowButton(u"放弃"_s, pan_content);
    btn_save = Theme::MakeGlowButton(u"保存"_s, pan_content);
    btn_check = Theme::MakeGlowButton(u"车辆定位"_s, pan_content);
    const int cancelLeft = kRight - kBottomButtonWidth;
    btn_check->setGeometry(cancelLeft - 2 * kBottomButtonPitch, kButtonTop, kBottomButtonWidth, kBottomButtonHeight);
    btn_save->setGeometry(cancelLeft - kBottomButtonPitch, kButtonTop, kBottomButtonWidth, kBottomButtonHeight);
    btn_cancel->setGeometry(cancelLeft, kButtonTop, kBottomButtonWidth, kBottomButtonHeight);
    // A Return in a field must not press a button the user is not on.
    for (QPushButton* bottom : {btn_check, btn_save, btn_cancel}) {
        bottom->setAutoDefault(false);
    }

    // The fields that only their pickers fill, and txt_flow, whose text the
    // service never sees: only the picker's region codes are sent.
    for (QWidget* picked : std::initializer_list<QWidget*>{txt_flow, txt_model, txt_length, txt_tonnage}) {
        setReadOnly(picked, true);
    }
    for (QLineEdit* keyed : std::initializer_list<QLineEdit*>{txt_code, txt_width, txt_height, txt_volume}) {
        keyed->installEventFilter(this);
    }
}

void TFormInput::buildKeypads() {
    m_keypads = new TInputKeypads(pan_content);
    pan_code = m_keypads->pan_code;
    pan_num = m_keypads->pan_num;
}

void TFormInput::setTabStops() {
    // Each field, then its buttons, row by row; the gender is one stop (the
    // arrows move between its two buttons); then the bottom buttons.
    const std::array<QWidget*, 22> order = {
        txt_mobile, btn_mobile,      txt_code,     txt_local,  txt_driver, rb_m,       rb_f,       txt_driverCode,
        txt_flow,   btn_flow_choose, btn_flow_del, txt_model,  btn_model,  txt_length, btn_length, txt_width,
        txt_height, txt_tonnage,     btn_tonnage,  txt_volume, txt_memo,   btn_check,
    };
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    setTabOrder(btn_check, btn_save);
    setTabOrder(btn_save, btn_cancel);
    // Only the chosen gender is a Tab stop; the arrows still reach the other.
    auto genderStops = [this] {
        rb_m->setFocusPolicy(rb_m->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        rb_f->setFocusPolicy(rb_f->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(rb_m, &QRadioButton::toggled, this, genderStops);
    genderStops();
}

void TFormInput::setReadOnly(QWidget* field, bool readOnly) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setReadOnly(readOnly);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        memo->setReadOnly(readOnly);
    } else {
        field->setEnabled(!readOnly);
        // Shown, not greyed out: the gender is information in view mode.
        QPalette palette = field->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
        }
        field->setPalette(palette);
    }
    // A read-only field can still be clicked into and copied from, but Tab
    // passes it by.
    if (field->isEnabled()) {
        field->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    }
    // The sheet picks the read-only colour by the property.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

void TFormInput::widenInto(QWidget* field, const QWidget* until) {
    field->resize(until->geometry().right() + 1 - field->x(), field->height());
}

void TFormInput::showInput(const QString& title, int mode, const Halvek::TCar* car) {
    // With several editors open, each names its vehicle.
    const QString named = car != nullptr ? title + u" - "_s + ToQ(car->plate_number) : title;
    setWindowTitle(named);
    Label_title->setText(named);
    Label_title->adjustSize();
    m_mode = mode;
    setMode(mode);
    loadCar(car);
    show();
    activateWindow();
    firstStop()->setFocus(Qt::OtherFocusReason);
}

void TFormInput::setMode(int mode) {
    m_mode = mode;
    if (mode == Halvek::kModeAdd) {
        btn_mobile->hide();
        lbl_local->hide();
        txt_local->hide();
        btn_check->hide();
        widenInto(txt_mobile, btn_mobile);
    } else if (mode == Halvek::kModeEdit) {
        for (QWidget* fixed : std::initializer_list<QWidget*>{txt_mobile, txt_local, txt_code}) {
            setReadOnly(fixed, true);
        }
    } else if (mode == Halvek::kModeView) {
        for (QWidget* field : std::initializer_list<QWidget*>{
                 txt_mobile, txt_code, txt_local, txt_driver, rb_m, rb_f, txt_driverCode, txt_flow, txt_model,
                 txt_length, txt_width, txt_height, txt_tonnage, txt_volume, txt_memo}) {
            setReadOnly(field, true);
        }
        for (QPushButton* hidden :
             {btn_mobile, btn_flow_choose, btn_flow_del, btn_model, btn_length, btn_tonnage, btn_save}) {
            hidden->hide();
        }
        widenInto(txt_mobile, btn_mobile);
        widenInto(txt_flow, btn_flow_del);
        widenInto(txt_model, btn_model);
        // The units move along with their fields.
        const int unitShift = btn_length->geometry().right() + 1 - lbl_lengthUnit->geometry().right() - 1;
        txt_length->resize(txt_length->width() + unitShift, txt_length->height());
        lbl_lengthUnit->move(lbl_lengthUnit->x() + unitShift, lbl_lengthUnit->y());
        txt_tonnage->resize(txt_tonnage->width() + unitShift, txt_tonnage->height());
        lbl_tonnageUnit->move(lbl_tonnageUnit->x() + unitShift, lbl_tonnageUnit->y());
        btn_check->move(btn_save->pos());
    }
}

void TFormInput::loadCar(const Halvek::TCar* car) {
    if (car == nullptr) {
        return;
    }
    txt_mobile->setText(ToQ(car->locate_number));
    txt_code->setTexts(ToQ(car->plate_number), ToQ(car->plate_number));
    txt_local->setTexts(ToQ(car->location), ToQ(car->located_time));
    txt_driver->setText(ToQ(car->driver_name));
    (car->driver_gender == "女" ? rb_f : rb_m)->setChecked(true);
    txt_driverCode->setText(ToQ(car->driver_id_number));
    // "全国", which the grid writes for a vehicle without flow, has no codes.
    txt_flow->setTexts(ToQ(car->expected_flow), ToQ(Zentra::RegionCodes(car->expected_flow)));
    const std::array<std::string_view, 4> codes = {car->model_1, car->model_2, car->model_3, car->model_4};
    // A code without a name shows nothing but stays among the codes, so a
    // save sends it back unchanged.
    txt_model->setTexts(ToQ(Zentra::ModelNames(codes)),
                        ToQ(car->model_1 + ',' + car->model_2 + ',' + car->model_3 + ',' + car->model_4));
    txt_length->setText(ToQ(car->length));
    txt_width->setText(ToQ(car->width));
    txt_height->setText(ToQ(car->height));
    txt_tonnage->setText(ToQ(car->tonnage));
    txt_volume->setText(ToQ(car->volume));
    txt_memo->setPlainText(ToQ(car->description));
    // The memo box turns CR LF into LF; an untouched memo goes back exactly
    // as it was loaded.
    m_loadedMemo = car->description;
    m_shownMemo = txt_memo->toPlainText();
    txt_local_status->setText(ToQ(car->locate_status));
}

QString TFormInput::loadedPlate() const {
    return txt_code->companion();
}

QWidget* TFormInput::firstStop() const {
    for (QWidget* field :
         std::initializer_list<QWidget*>{txt_mobile, txt_code, txt_driver, txt_driverCode, txt_width, btn_check}) {
        if (field->isVisibleTo(this) && (field->focusPolicy() & Qt::TabFocus) != 0) {
            return field;
        }
    }
    return btn_cancel;
}

bool TFormInput::refuse(const QString& text, QWidget* field) {
    ShowMsg(u"提示"_s, text);
    // Back from the box: this window, not whichever the system picks.
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TFormInput::checkInput() {
    const std::string plate = ToStd(txt_code->text());
    const std::string loaded = ToStd(loadedPlate());
    const std::string mobile = ToStd(txt_mobile->text());
    const std::string driver = ToStd(txt_driver->text());
    const std::string modelNames = ToStd(txt_model->text());
    const std::string modelCodes = ToStd(txt_model->companion());
    const std::string length = ToStd(txt_length->text());
    const std::string tonnage = ToStd(txt_tonnage->text());
    const std::string memo = ToStd(txt_memo->toPlainText());
    std::optional<Zentra::RuleFailure> failure =
        Zentra::CheckVehicle({plate, loaded, mobile, driver, modelNames, modelCodes, length, tonnage, memo},
                             [this](int kind, std::string_view except, std::string_view value) {
                                 return m_fleet.store().hasDuplicate(kind, except, value);
                             });
    if (!failure) {
        // A half-typed number ("12.") passes the fields' own check as typed.
        const std::string width = ToStd(txt_width->text());
        const std::string height = ToStd(txt_height->text());
        const std::string volume = ToStd(txt_volume->text());
        const Zentra::MeasureInput measures[] = {
            {width, Zentra::CarField::width}, {height, Zentra::CarField::height}, {volume, Zentra::CarField::volume}};
        failure = Zentra::CheckMeasures(measures);
    }
    if (!failure) {
        return true;
    }
    // The edit each refused field is typed into.
    const std::pair<Zentra::CarField, QWidget*> edits[] = {
        {Zentra::CarField::plate, txt_code},    {Zentra::CarField::mobile, txt_mobile},
        {Zentra::CarField::driver, txt_driver}, {Zentra::CarField::model1, txt_model},
        {Zentra::CarField::length, txt_length}, {Zentra::CarField::tonnage, txt_tonnage},
        {Zentra::CarField::memo, txt_memo},     {Zentra::CarField::idNumber, txt_driverCode},
        {Zentra::CarField::width, txt_width},   {Zentra::CarField::height, txt_height},
        {Zentra::CarField::volume, txt_volume},
    };
    QWidget* field = txt_code;
    for (const auto& [which, edit] : edits) {
        if (which == failure->field) {
            field = edit;
        }
    }
    return refuse(ToQ(failure->message), field);
}

std::unique_ptr<Halvek::TCar> TFormInput::carFromFields() const {
    auto car = std::make_unique<Halvek::TCar>();
    car->register_contact_number = m_fleet.session().contactNumber();
    car->locate_number = ToStd(txt_mobile->text());
    car->plate_number = ToStd(txt_code->text());
    car->driver_name = ToStd(txt_driver->text());
    car->driver_gender = rb_f->isChecked() ? "女" : "男";
    car->driver_id_number = ToStd(txt_driverCode->text());
    // The service takes region codes; the names are only for people.
    car->expected_flow = ToStd(txt_flow->companion());
    const QStringList models = txt_model->companion().split(u',');
    std::string* fields[] = {&car->model_1, &car->model_2, &car->model_3, &car->model_4};
    for (qsizetype i = 0; i < 4 && i < models.size(); ++i) {
        *fields[i] = ToStd(models.at(i));
    }
    car->length = ToStd(txt_length->text());
    car->width = ToStd(txt_width->text());
    car->height = ToStd(txt_height->text());
    car->tonnage = ToStd(txt_tonnage->text());
    car->volume = ToStd(txt_volume->text());
    const QString memo = txt_memo->toPlainText();
    car->description = memo == m_shownMemo && !m_shownMemo.isNull() ? m_loadedMemo : ToStd(memo);
    return car;
}

void TFormInput::btn_saveClick() {
    if (m_mode == Halvek::kModeView || !checkInput()) {
        return;
    }
    const int mode = m_mode;
    const std::string loaded = ToStd(loadedPlate());
    Halvek::TSaveOutcome saved;
    saved.car = carFromFields();
    const Halvek::THalvekResult result = RunRequest(
        [&] {
            saved = m_fleet.save(std::move(saved.car), mode, loaded);
            return saved.result;
        },
        this, ChangeText());
    if (!result.success) {
        // Everything typed stays for another try.
        ShowError(result, true);
        return;
    }
    ShowMsg(u"提示"_s, u"车辆数据保存成功!"_s);

    // The fleet list holds names, not codes, and keeps what the editor was
    // loaded with (or located) about the position.
    Halvek::TCar& car = *saved.car;
    car.expected_flow = ToStd(txt_flow->text());
    car.location = ToStd(txt_local->text());
    car.located_time = ToStd(txt_local->companion());
    car.locate_status = ToStd(txt_local_status->text());

    // From here on the fleet owns the record; the grid gets the one it holds.
    // A vehicle whose plate left the fleet meanwhile (a refresh) goes on top
    // of the fleet and of the grid, so it is never lost from view.
    const QString row = mode != Halvek::kModeAdd && m_fleet.store().find(loaded) != nullptr ? loadedPlate() : QString();
    const Halvek::TCar* held = m_fleet.apply(saved);
    emit this->saved(row, *held);
    close();
}

void TFormInput::btn_cancelClick() {
    close();
}

void TFormInput::btn_checkClick() {
    const std::string plate = ToStd(txt_code->text());
    const std::optional<Halvek::THalvekResult> located = ConfirmAndLocate(this, m_fleet, plate);
    if (!located) {
        return;
    }
    const Halvek::THalvekResult& result = *located;
    if (!result.success) {
        ShowError(result);
        return;
    }
    // A later save carries the time of this locate: the list took it with
    // the position, and the loaded time is older than the position shown.
    const Halvek::TCar* listed = m_fleet.store().find(plate);
    txt_local->setTexts(ToQ(result.detail), listed != nullptr
                                                ? ToQ(listed->located_time)
                                                : QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s));
}

void TFormInput::btn_flow_chooseClick() {
    TFormArea picker(this);
    picker.execFor(txt_flow);
}

void TFormInput::btn_flow_delClick() {
    txt_flow->setTexts(QString(), QString());
}

void TFormInput::btn_mobileClick() {
    TFormMobile dialog(m_fleet.store(), this);
    if (dialog.showMobile(txt_mobile->text()) == mrOk) {
        txt_mobile->setText(dialog.txt_newmobile->text());
    }
}

void TFormInput::btn_modelClick() {
    TFormCarType picker(this);
    if (picker.showCarType(TCarType{txt_model->text(), txt_model->companion()}) == mrOk) {
        const TCarType chosen = picker.getCarType();
        txt_model->setTexts(chosen.names, chosen.codes);
    }
}

void TFormInput::btn_lengthClick() {
    MenuLength->popUpFor(btn_length);
}

void TFormInput::btn_tonnageClick() {
    MenuTonnage->popUpFor(btn_tonnage);
}

void TFormInput::MenuLengthClick(QAction* item) {
    txt_length->setText(TValueMenu::value(item));
}

void TFormInput::MenuTonnageClick(QAction* item) {
    txt_tonnage->setText(TValueMenu::value(item));
}

void TFormInput::txt_codeEnter() {
    if (!txt_code->isReadOnly()) {
        m_keypads->openKeypad(pan_code, txt_code);
    }
}

void TFormInput::txt_codeExit() {
    pan_code->hide();
}

void TFormInput::txt_widthEnter(QLineEdit* field) {
    if (!field->isReadOnly()) {
        m_keypads->openKeypad(pan_num, field);
    }
}

void TFormInput::txt_widthExit() {
    pan_num->hide();
}

QLineEdit* TFormInput::keyTarget() const {
    return m_keypads->keyTarget();
}

QLabel* TFormInput::codeKey(const QString& caption) const {
    return m_keypads->codeKey(caption);
}

QLabel* TFormInput::numKey(const QString& caption) const {
    return m_keypads->numKey(caption);
}

void TFormInput::keyPressEvent(QKeyEvent* event) {
    // Ctrl+S saves from any field, for a dispatcher who never leaves the
    // keyboard; a hidden "保存" (view mode) disables it. Taken as the fields
    // pass the key up rather than as a shortcut, which some window systems
    // stop matching after a pop-up menu closed.
    if (event->matches(QKeySequence::Save)) {
        if (btn_save->isVisibleTo(this)) {
            btn_saveClick();
        }
        return;
    }
    TFormBase::keyPressEvent(event);
}

bool TFormInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_code || watched == txt_width || watched == txt_height || watched == txt_volume) {
        auto* field = static_cast<QLineEdit*>(watched);
        const bool plate = field == txt_code;
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            plate ? txt_codeEnter() : txt_widthEnter(field);
            break;
        case QEvent::FocusOut:
            plate ? txt_codeExit() : txt_widthExit();
            break;
        default:
            break;
        }
        return TFormBase::eventFilter(watched, event);
    }
    return TFormBase::eventFilter(watched, event);
}
