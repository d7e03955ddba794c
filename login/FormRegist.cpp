// SPDX-License-Identifier: Apache-2.0
#include "login/FormRegist.h"

#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "service/Session.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Layout grid: labels at x=22, boxes at x=96 and 150 wide, each row 22 high, and the rows 30
// pixels apart (tops 14, 44, 74 and so on).
constexpr int kLabelLeft = 22;
constexpr int kEditLeft = 96;
constexpr int kEditWidth = 150;
constexpr int kRowHeight = 22;

// The label is moved 4 pixels down so its text lines up with the 22-high box on the same row; mark
// labels take Theme::kMark as their colour instead of black.
QLabel* MakeLabel(const QString& text, QWidget* parent, int left, int top, bool mark) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::SongFont(14, mark));
    Theme::SetTextColour(label, mark ? Theme::kMark : QColor(Qt::black));
    label->move(left, top + 4);
    label->adjustSize();
    return label;
}

} // namespace

TFormRegist::TFormRegist(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"用户注册"_s);
    setModal(true);
    resize(357, 293);
    setPlacement(Placement::CentreOnMainWindow);

    pan_content = Theme::MakePanel(this, Theme::kPanel);

    struct Row {
        QLineEdit** edit;
        QString label;
        int top;
        int width;
        bool password;
    };
    // The verify box is only 84 wide, which leaves room for 获取验证码 on its row.
    const Row rows[] = {
        {&txt_account, u"登录帐号:"_s, 14, kEditWidth, false},   {&txt_password, u"登录密码:"_s, 44, kEditWidth, true},
        {&txt_repassword, u"确认密码:"_s, 74, kEditWidth, true}, {&txt_company, u"公司名称:"_s, 104, kEditWidth, false},
        {&txt_mobile, u"手机号码:"_s, 134, kEditWidth, false},   {&txt_verify, u"验 证 码:"_s, 164, 84, false},
    };
    for (const Row& row : rows) {
        MakeLabel(row.label, pan_content, kLabelLeft, row.top, false);
        auto* edit = new QLineEdit(pan_content);
        edit->setGeometry(kEditLeft, row.top, row.width, kRowHeight);
        edit->setFrame(false);
        edit->setFont(Theme::SongFont(14));
        edit->setStyleSheet(Theme::EditStyle(u"black"_s));
        if (row.password) {
            edit->setEchoMode(QLineEdit::Password);
        }
        edit->installEventFilter(this);
        // The asterisk goes 4 pixels past the box's right edge: x=250 for the 150-wide boxes, and
        // x=184 for the verify box.
        MakeLabel(u"*"_s, pan_content, kEditLeft + row.width + 4, row.top, true);
        *row.edit = edit;
    }
    // Beside the account row at x=262, past that row's asterisk at 250.
    lbl_hint = MakeLabel(u"昵称或手机号"_s, pan_content, kEditLeft + kEditWidth + 16, 14, false);
    lbl_hint->setFont(Theme::SongFont(12));
    lbl_hint->adjustSize();

    btn_send_code = Theme::MakeGlowButton(u"获取验证码"_s, pan_content);
    // x = 96+84+18 = 198, which is 18 pixels past the verify box's right edge at 180.
    btn_send_code->setGeometry(kEditLeft + 84 + 18, 164, 76, kRowHeight);
    btn_register = Theme::MakeGlowButton(u"注册"_s, pan_content);
    btn_register->setGeometry(106, 206, 60, 24);
    btn_cancel = Theme::MakeGlowButton(u"取消"_s, pan_content);
    btn_cancel->setGeometry(178, 206, 60, 24);
    // Return in a box registers, as 注册 does; on a button that has the
    // focus it presses that button.
    for (QPushButton* button : {btn_register, btn_cancel, btn_send_code}) {
        button->setAutoDefault(true);
    }
    btn_register->setDefault(true);
    connect(btn_register, &QPushButton::clicked, this, &TFormRegist::registerClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFormRegist::cancelClick);
    connect(btn_send_code, &QPushButton::clicked, this, &TFormRegist::sendCodeClick);

    // Ticks once a second while a countdown runs; see codeTimerTick.
    m_codeTimer = new QTimer(this);
    m_codeTimer->setInterval(1000);
    connect(m_codeTimer, &QTimer::timeout, this, &TFormRegist::codeTimerTick);

    // Tab follows the screen, top to bottom: a mobile typed after the
    // company must land in the mobile box, not on a button.
    QWidget* order[] = {txt_account, txt_password,  txt_repassword, txt_company, txt_mobile,
                        txt_verify,  btn_send_code, btn_register,   btn_cancel};
    // i+1 < size chains the 9 widgets in 8 calls, each one to the next.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    FormCreate();
}

TFormRegist::~TFormRegist() = default;

// Caption compacted and minimize hidden, as befits a modal dialog.
void TFormRegist::FormCreate() {
    TFormBase::FormCreate();
    setContent(pan_content);
    CompactCaption();
    HideMinimize();
}

void TFormRegist::showEvent(QShowEvent* event) {
    TFormBase::showEvent(event);
    // Shows that come from the window system, such as a restore, are spontaneous; only the
    // program's own show or exec focuses the account box and asks for a token.
    if (!event->spontaneous()) {
        txt_account->setFocus();
        // Once the window is on the screen: the request may take a while.
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

// The token request goes through the same runner as the sign-up requests, so the window waits on
// it.
void TFormRegist::FormShow() {
    RunRequest([this] { return m_access.verify(Halvek::kVerifyAccess, {}, {}); }, this);
}

void TFormRegist::EditEnter(QLineEdit* edit) {
    edit->setStyleSheet(Theme::EditStyle(u"white"_s));
}

void TFormRegist::EditExit(QLineEdit* edit) {
    edit->setStyleSheet(Theme::EditStyle(u"black"_s));
}

bool TFormRegist::eventFilter(QObject* watched, QEvent* event) {
    // Only line edits whose parent is this window's panel restyle on focus; every event still goes
    // on to the base filter.
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit != nullptr && edit->parent() == pan_content) {
        if (event->type() == QEvent::FocusIn) {
            EditEnter(edit);
        } else if (event->type() == QEvent::FocusOut) {
            EditExit(edit);
        }
    }
    return TFormBase::eventFilter(watched, event);
}

void TFormRegist::sendCodeClick() {
    // Exactly empty: a mobile of blanks goes to the service, which judges it.
    if (txt_mobile->text().isEmpty()) {
        ShowMsg(u"错误"_s, u"手机号码不能为空!"_s);
        txt_mobile->setFocus();
        return;
    }
    const std::string mobile = ToStd(txt_mobile->text());
    const Halvek::THalvekResult result = RunRequest([&] { return m_access.requestCaptcha(mobile); }, this);
    // The countdown starts before the confirm box opens, so the button is already disabled while
    // the box is up.
    if (result.success) {
        startCodeWait();
        ShowConfirm(u"注册提示"_s, u"验证码已发送，请注意查收!"_s);
        // The code is what the user types next; the button is counting down.
        txt_verify->setFocus();
    } else {
        ShowError(result);
    }
}

// The checks run top to bottom, and the first that fails shows its message and focuses its box, so
// only one message is ever shown. A mismatch focuses the first password box.
void TFormRegist::registerClick() {
    const struct {
        bool failed;
        QString text;
        QLineEdit* focus;
    } checks[] = {
        {IsBlank(txt_account->text()), u"登录帐号不能为空!"_s, txt_account},
        {IsBlank(txt_password->text()), u"登录密码不能为空!"_s, txt_password},
        // Compared as typed: a trailing blank makes a different password.
        {txt_password->text() != txt_repassword->text(), u"两次密码输入不一致!"_s, txt_password},
        {IsBlank(txt_company->text()), u"公司名称不能为空!"_s, txt_company},
        {IsBlank(txt_mobile->text()), u"手机号码不能为空!"_s, txt_mobile},
        {IsBlank(txt_verify->text()), u"验证码不能为空!"_s, txt_verify},
    };
    for (const auto& check : checks) {
        if (check.failed) {
            ShowMsg(u"错误"_s, check.text);
            check.focus->setFocus();
            return;
        }
    }
    // Copied only after every check has passed; `account` also outlives the clearing below.
    const std::string account = ToStd(txt_account->text());
    const std::string password = ToStd(txt_password->text());
    const std::string company = ToStd(txt_company->text());
    const std::string mobile = ToStd(txt_mobile->text());
    const std::string code = ToStd(txt_verify->text());
    const Halvek::THalvekResult result =
        RunRequest([&] { return m_access.registerUser(account, password, company, mobile, code); }, this);
    if (!result.success) {
        ShowError(result);
        return;
    }
    ShowMsg(u"提示"_s, u"用户注册成功!"_s);
    // The account exists now: the next sign-up is another one.
    for (QLineEdit* edit : {txt_account, txt_password, txt_repassword, txt_company, txt_mobile, txt_verify}) {
        edit->clear();
    }
    // The boxes are empty by now, so the signal carries the copy of the account taken before the
    // clearing.
    done(mrOk);
    emit registered(ToQ(account));
}

// With 60 seconds, the button is disabled and reads "60 秒" until the first tick.
void TFormRegist::startCodeWait() {
    m_codeWait = kCodeWaitSeconds;
    btn_send_code->setEnabled(false);
    btn_send_code->setText(u"%1 秒"_s.arg(m_codeWait));
    m_codeTimer->start();
}

void TFormRegist::codeTimerTick() {
    // Pre-decrement: the first tick shows 59, and at the 60th tick the count reaches 0, so the
    // button stays disabled for 60 seconds.
    if (--m_codeWait > 0) {
        btn_send_code->setText(u"%1 秒"_s.arg(m_codeWait));
        return;
    }
    m_codeTimer->stop();
    btn_send_code->setText(u"获取验证码"_s);
    btn_send_code->setEnabled(true);
}

// Closes the dialog with mrCancel; the boxes keep their texts for the next opening.
void TFormRegist::cancelClick() {
    done(mrCancel);
}
