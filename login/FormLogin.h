// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "login/Config.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Halvek {
class TSession;
}

// The first window of a run and the application's main window: the user
// name and password, the remembered settings, and the way to sign up.
class TFormLogin : public TFormBase {
    Q_OBJECT
public:
    // A login verifies the user into `session`.
    explicit TFormLogin(Halvek::TSession& session, QWidget* parent = nullptr);
    ~TFormLogin() override;

    // Frame, content panel, the saved settings into the controls, and the
    // desktop shortcut rewritten.
    void FormCreate();

    void txt_codeEnter(QLineEdit* edit);
    void txt_codeExit(QLineEdit* edit);
    // 登录: checks both boxes, verifies the user with the service, and on
    // success saves the settings (the remembered password in the keyring, or
    // in config.ini where there is none), hides this window and emits
    // loggedIn.
    void loginClick();
    // 取消: ends the program (through cancelled, which the program's
    // start-up connects to the end of its event loop).
    void quitClick();
    // 注册: asks for the sign-up window (registerRequested).
    void registerClick();

    // Esc and the close button end the program like 取消.
    void reject() override;

    QFrame* pan_content = nullptr;
    QLabel* img_banner = nullptr;
    QLabel* lbl_service = nullptr;
    QLabel* lbl_support_phone = nullptr;
    QLabel* lbl_support_chat = nullptr;
    QLabel* lbl_duty_phone = nullptr;
    QLineEdit* txt_code = nullptr;
    QLineEdit* txt_password = nullptr;
    QCheckBox* cb_remember = nullptr;
    QCheckBox* cb_autologin = nullptr;
    QPushButton* btn_login = nullptr;
    QPushButton* btn_quit = nullptr;
    QPushButton* btn_register = nullptr;

signals:
    // A user was verified; the session holds that account. The fleet window
    // takes over.
    void loggedIn();
    // 取消, Esc or the close button: the program ends at once.
    void cancelled();
    // 注册 was pressed; whoever owns the sign-up window shows it modally.
    void registerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first showing reads the keyring and may log in by itself.
    void showEvent(QShowEvent* event) override;

private:
    // The remembered password from the keyring, over the one config.ini may
    // still hold; then autoLogin.
    void readRemembered();
    // With 记住密码 and 自动登录 ticked and a password remembered, 登录 once,
    // by itself, through the request runner like a press: 取消 leaves the
    // window as it was, and a failure is shown and not tried again.
    void autoLogin();
    // Puts the password where it is remembered, or takes it away from there
    // when 记住密码 is not ticked; the text config.ini is to keep (empty
    // unless the desktop has no keyring).
    QString keepPassword(bool remember, const QString& password);

    TConfig m_saved;      // config.ini as this window read it
    bool m_shown = false; // the first showing has happened
    Halvek::TSession& m_session;
};
