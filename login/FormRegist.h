// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "service/Session.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-up window: a new customer's account, password, company and
// mobile, a code texted to that mobile, and the registration. One window for
// the whole run, shown modally over the login window; its texts stay from
// one opening to the next until a sign-up succeeds.
class TFormRegist : public TFormBase {
    Q_OBJECT
public:
    explicit TFormRegist(QWidget* parent = nullptr);
    ~TFormRegist() override;

    void FormCreate();
    // Every showing asks the service for an access token, which the two
    // sign-up requests need; its outcome is not looked at.
    void FormShow();

    void EditEnter(QLineEdit* edit);
    void EditExit(QLineEdit* edit);
    // 注册: the six checks, then the registration.
    void registerClick();
    // 取消: closes with mrCancel.
    void cancelClick();
    // 获取验证码: asks the service to text a code to the mobile.
    void sendCodeClick();

    QFrame* pan_content = nullptr;
    QLineEdit* txt_account = nullptr;
    QLineEdit* txt_password = nullptr;
    QLineEdit* txt_repassword = nullptr;
    QLineEdit* txt_company = nullptr;
    QLineEdit* txt_mobile = nullptr;
    QLineEdit* txt_verify = nullptr;
    QPushButton* btn_register = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_send_code = nullptr;
    QLabel* lbl_hint = nullptr;

    // The service texts one code a minute to a mobile: after a code went
    // out, "获取验证码" counts these seconds down before it can be pressed.
    static constexpr int kCodeWaitSeconds = 60;

    // The sign-up's own session: an access token, apart from any account.
    Halvek::TSession& access() { return m_access; }

signals:
    // A registration of `account` succeeded (the window has closed).
    void registered(const QString& account);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startCodeWait();
    void codeTimerTick();

    QTimer* m_codeTimer = nullptr;
    int m_codeWait = 0;
    // The sign-up's own access to the service, apart from any account the
    // client is logged in to.
    Halvek::TSession m_access;
};
