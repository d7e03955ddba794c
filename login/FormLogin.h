#pragma once

#include "frame/FormBase.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The first window of a run and the application's main window: the user
// name and password, the remembered settings, and the way to sign up.
class TFormLogin : public TFormBase {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget* parent = nullptr);
    ~TFormLogin() override;

    // Frame, content panel, the saved settings into the controls, and the
    // desktop shortcut rewritten.
    void FormCreate();

    void txt_codeEnter(QLineEdit* edit);
    void txt_codeExit(QLineEdit* edit);
    // 登录: checks both boxes, verifies the user with the service, and on
    // success saves the settings, hides this window and emits loggedIn.
    void AdvGlowButton1Click();
    // 取消: ends the program (through cancelled, which the program's
    // start-up connects to the end of its event loop).
    void AdvGlowButton2Click();
    // 注册: asks for the sign-up window (registerRequested).
    void AdvGlowButton3Click();

    // Esc and the close button end the program like 取消.
    void reject() override;

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* RzLabel2 = nullptr;
    QLabel* RzLabel3 = nullptr;
    QLabel* RzLabel4 = nullptr;
    QLabel* RzLabel5 = nullptr;
    QLineEdit* txt_code = nullptr;
    QLineEdit* txt_password = nullptr;
    QCheckBox* cb_remember = nullptr;
    QCheckBox* cb_autologin = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QPushButton* AdvGlowButton2 = nullptr;
    QPushButton* AdvGlowButton3 = nullptr;

signals:
    // A user was verified; CurrentCompany is that account. The fleet window
    // takes over.
    void loggedIn();
    // 取消, Esc or the close button: the program ends at once.
    void cancelled();
    // 注册 was pressed; whoever owns the sign-up window shows it modally.
    void registerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
