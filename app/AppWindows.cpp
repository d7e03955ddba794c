#include "app/AppWindows.h"

#include "aids/FormArea.h"
#include "aids/FormKey.h"
#include "editor/FormCarType.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

TAppWindows::TAppWindows() {
    m_login = std::make_unique<TFormLogin>(m_session);
    TFormBase::SetMainWindow(m_login.get());
    m_main = std::make_unique<TFormMain>(m_fleet);
    m_msg = std::make_unique<TFormMsg>();
    m_regist = std::make_unique<TFormRegist>();
    m_carType = std::make_unique<TFormCarType>();
    m_area = std::make_unique<TFormArea>();
    m_key = std::make_unique<TFormKey>();
    // The fleet search shares the long-lived model picker and plate keyboard.
    m_main->setSearchAids(m_carType.get(), m_key.get());

    QObject::connect(m_login.get(), &TFormLogin::loggedIn, m_main.get(), [this] { m_locations.open(); });
    QObject::connect(m_login.get(), &TFormLogin::loggedIn, m_main.get(), &QWidget::show);
    // A log out comes back to the login window, for this or another account.
    QObject::connect(m_main.get(), &TFormMain::loggedOut, m_login.get(), [this, login = m_login.get()] {
        m_locations.close();
        // A password the user did not ask to keep goes with the session: the
        // next person at the desk must type one.
        if (!login->cb_remember->isChecked()) {
            login->txt_password->clear();
        }
        login->show();
        login->activateWindow();
    });
    // At once: leaving the event loop without asking the other windows first.
    QObject::connect(m_login.get(), &TFormLogin::cancelled, qApp, [] { QCoreApplication::exit(0); });
    QObject::connect(m_login.get(), &TFormLogin::registerRequested, m_regist.get(), &QDialog::exec);
    // The new account is the one to log in to next: its name, and no
    // password of another account left in the box.
    QObject::connect(m_regist.get(), &TFormRegist::registered, m_login.get(),
                     [login = m_login.get()](const QString& account) {
                         login->txt_code->setText(account);
                         login->txt_password->clear();
                         login->txt_password->setFocus();
                     });
}

TAppWindows::~TAppWindows() {
    TFormBase::SetMainWindow(nullptr);
}
