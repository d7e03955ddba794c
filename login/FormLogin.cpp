// SPDX-License-Identifier: Apache-2.0
#include "login/FormLogin.h"

#include "frame/Contacts.h"
#include "frame/FormMsg.h"
#include "frame/Jpeg.h"
#include "frame/Platform.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "frame/Theme.h"
#include "login/Config.h"
#include "login/Keyring.h"
#include "service/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

// Every control gets a fixed position in the 290×428 window, and FormCreate runs last because it
// writes the saved settings into controls that must already exist.
TFormLogin::TFormLogin(Halvek::TSession& session, QWidget* parent) : TFormBase(parent), m_session(session) {
    setWindowTitle(u"Zentra"_s);
    resize(290, 428);
    setFont(Theme::SongFont(16));
    setPlacement(Placement::CentreOnScreen);

    pan_content = Theme::MakePanel(this, Theme::kContent);

    img_banner = new QLabel(pan_content);
    img_banner->setPixmap(QPixmap::fromImage(LoadJpegResource(u"banner"_s)));
    img_banner->setGeometry(0, 0, 290, 212);

    // Each entry carries the address of its member pointer, so the loop below both creates the
    // label and fills in lbl_service, lbl_support_phone and the rest.
    const struct {
        QLabel** label;
        int left;
        int top;
        QString text;
    } contacts[] = {
        {&lbl_service, 64, 299, u"Zentra 车辆定位服务"_s},
        {&lbl_support_phone, 78, 321, SupportPhoneText()},
        {&lbl_support_chat, 78, 339, SupportChatText()},
        {&lbl_duty_phone, 78, 357, DutyPhoneText()},
    };
    for (const auto& contact : contacts) {
        auto* label = new QLabel(contact.text, pan_content);
        label->setFont(Theme::SongFont(14));
        Theme::SetTextColour(label, Qt::white);
        label->move(contact.left, contact.top);
        // Sized after the font is set, so the label fits its text in the final font.
        label->adjustSize();
        *contact.label = label;
    }

    // Both boxes sit on the banner picture, which spans the top 212 pixels: the boxes are at
    // heights 131 and 179.
    txt_code = new QLineEdit(pan_content);
    txt_code->setGeometry(88, 131, 153, 24);
    txt_password = new QLineEdit(pan_content);
    txt_password->setGeometry(88, 179, 153, 24);
    txt_password->setEchoMode(QLineEdit::Password);
    // Their captions are part of the picture behind them.
    txt_code->setAccessibleName(u"用户"_s);
    txt_password->setAccessibleName(u"密码"_s);
    for (QLineEdit* edit : {txt_code, txt_password}) {
        edit->setFrame(false);
        edit->setStyleSheet(Theme::EditStyle(u"black"_s));
        // The filter swaps the style sheet on focus in and out; see eventFilter.
        edit->installEventFilter(this);
    }

    cb_remember = new QCheckBox(u"记住密码"_s, pan_content);
    cb_remember->move(64, 216);
    cb_autologin = new QCheckBox(u"自动登录"_s, pan_content);
    cb_autologin->move(152, 216);
    for (QCheckBox* box : {cb_remember, cb_autologin}) {
        box->setFont(Theme::SongFont(14));
        Theme::SetTextColour(box, Qt::white);
        box->adjustSize();
    }

    btn_register = Theme::MakeGlowButton(u"注册"_s, pan_content);
    btn_register->setGeometry(32, 255, 49, 18);
    btn_login = Theme::MakeGlowButton(u"登录"_s, pan_content);
    btn_login->setGeometry(133, 255, 49, 18);
    // Return in either box presses 登录.
    btn_login->setDefault(true);
    btn_quit = Theme::MakeGlowButton(u"取消"_s, pan_content);
    btn_quit->setGeometry(189, 255, 49, 18);
    connect(btn_login, &QPushButton::clicked, this, &TFormLogin::loginClick);
    connect(btn_quit, &QPushButton::clicked, this, &TFormLogin::quitClick);
    connect(btn_register, &QPushButton::clicked, this, &TFormLogin::registerClick);

    setTabOrder(txt_code, txt_password);
    setTabOrder(txt_password, cb_remember);
    setTabOrder(cb_remember, cb_autologin);
    setTabOrder(cb_autologin, btn_login);
    setTabOrder(btn_login, btn_quit);
    setTabOrder(btn_quit, btn_register);

    FormCreate();
}

TFormLogin::~TFormLogin() = default;

// Reads config.ini once into m_saved. The password text is filled only when remember is on, and
// readRemembered may later replace it with the keyring's.
void TFormLogin::FormCreate() {
    TFormBase::FormCreate();
    setContent(pan_content);

    m_saved = ReadConfig();
    txt_code->setText(m_saved.user);
    cb_remember->setChecked(m_saved.remember);
    cb_autologin->setChecked(m_saved.autologin);
    if (m_saved.remember) {
        // A password from before the keyring, or from a desktop without
        // one; the keyring's, once read, comes first.
        txt_password->setText(m_saved.password);
    }
    txt_code->setFocus();

    // Rewritten at every start so it follows the program when it moves; a
    // failure only means there is no shortcut.
    CreateDesktopShortcut(QCoreApplication::applicationFilePath(), QGuiApplication::applicationDisplayName(), {}, -1);
}

// m_shown keeps the keyring read, and with it any auto-login, to the first showing; a later show
// after hide() does neither.
void TFormLogin::showEvent(QShowEvent* event) {
    TFormBase::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Once the window is on the screen, so a keyring that asks to be
        // unlocked, and the auto-login after it, have a window to belong to.
        QTimer::singleShot(0, this, &TFormLogin::readRemembered);
    }
}

// autoLogin runs whatever the outcome, so on a desktop without a keyring a password taken from
// config.ini can still log in by itself.
void TFormLogin::readRemembered() {
    if (!m_saved.remember) {
        return; // nothing remembered: no keyring to ask, no auto-login
    }
    // Compared in the callback: if the box no longer holds this text, the user has typed, and the
    // keyring's password is dropped.
    const QString before = txt_password->text();
    Keyring::ReadPassword(this, [this, before](Keyring::Outcome outcome, const QString& password) {
        // What the user typed meanwhile stays.
        if (outcome == Keyring::Outcome::done && txt_password->text() == before) {
            txt_password->setText(password);
        }
        autoLogin();
    });
}

// The switches are read from the boxes as they are now, so unticking either one during the keyring
// wait stops the auto-login. An empty password stops it; a password of blanks passes here and is
// then refused by loginClick.
void TFormLogin::autoLogin() {
    if (!m_saved.autologin || !isVisible() || RequestRunning() || !cb_remember->isChecked() ||
        !cb_autologin->isChecked() || IsBlank(txt_code->text()) || txt_password->text().isEmpty()) {
        return;
    }
    loginClick();
}

// Traced by outcome: not remembering removes the keyring entry if it was remembered before and
// returns empty; a store that succeeds returns empty; 取消 returns what the file already held;
// unavailable or notFound shows the notice once and returns the password for config.ini.
QString TFormLogin::keepPassword(bool remember, const QString& password) {
    if (!remember) {
        if (m_saved.remember) {
            Keyring::RemovePassword(this);
        }
        return {};
    }
    switch (Keyring::StorePassword(password, this)) {
    case Keyring::Outcome::done:
        return {}; // and out of the file, where an older run may have left it
    case Keyring::Outcome::stopped:
        return m_saved.password; // 取消: the file keeps what it had
    default:
        break;
    }
    if (!PasswordFileNoticeShown()) {
        ShowMsg(u"提示"_s, u"本机没有可用的密码库,记住的密码保存在配置文件 config.ini 中(只有您本人可以读取)。"_s);
        NotePasswordFileNoticeShown();
    }
    return password;
}

void TFormLogin::txt_codeEnter(QLineEdit* edit) {
    edit->setStyleSheet(Theme::EditStyle(u"white"_s));
}

void TFormLogin::txt_codeExit(QLineEdit* edit) {
    edit->setStyleSheet(Theme::EditStyle(u"black"_s));
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_code || watched == txt_password) {
        if (event->type() == QEvent::FocusIn) {
            txt_codeEnter(static_cast<QLineEdit*>(watched));
        } else if (event->type() == QEvent::FocusOut) {
            txt_codeExit(static_cast<QLineEdit*>(watched));
        }
    }
    // The base filter still sees every event; nothing is swallowed here.
    return TFormBase::eventFilter(watched, event);
}

// The request runs through RunRequest, so the window waits for it. On success, keepPassword runs
// before WriteConfig because its result is the password written to the file.
void TFormLogin::loginClick() {
    if (IsBlank(txt_code->text())) {
        ShowMsg(u"提示"_s, u"请输入用户名!"_s);
        txt_code->setFocus();
        return;
    }
    if (IsBlank(txt_password->text())) {
        ShowMsg(u"提示"_s, u"请输入密码!"_s);
        txt_password->setFocus();
        return;
    }

    // The texts go to the service exactly as typed, spaces included.
    const std::string user = ToStd(txt_code->text());
    const std::string password = ToStd(txt_password->text());
    const Halvek::THalvekResult result =
        RunRequest([&] { return m_session.verify(Halvek::kVerifyUser, user, password); }, this);

    if (!result.success) {
        ShowError(result, false);
        return;
    }
    TConfig config;
    config.user = txt_code->text();
    config.remember = cb_remember->isChecked();
    config.autologin = cb_autologin->isChecked();
    config.password = keepPassword(config.remember, txt_password->text());
    WriteConfig(config);
    // m_saved now matches the file, so the next keepPassword compares against what was just saved.
    m_saved = config;
    // Hidden before loggedIn, so the next window takes over with this one already gone.
    hide();
    emit loggedIn();
}

void TFormLogin::quitClick() {
    emit cancelled();
}

void TFormLogin::registerClick() {
    emit registerRequested();
}

// Esc and the close button end the program the same way 取消 does.
void TFormLogin::reject() {
    quitClick();
}
