// SPDX-License-Identifier: Apache-2.0
#include "app/AppWindows.h"

#include "aids/FormArea.h"
#include "aids/FormKey.h"
#include "editor/FormCarType.h"
#include "editor/FormInput.h"
#include "fleet/FormBatchResult.h"
#include "fleet/FormImport.h"
#include "fleet/FormMain.h"
#include "fleet/WatchActions.h"
#include "frame/FormMsg.h"
#include "frame/Notify.h"
#include "history/HistoryWindows.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// F1 in any window of the program, a box or a modal one included: seen
// before the window that has the keyboard gets it.
class HelpKey : public QObject {
public:
    explicit HelpKey(std::function<void()> help) : m_help(std::move(help)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
                m_help();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_help;
};

} // namespace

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

    m_main->watch()->setLocations(&m_locations);
    QObject::connect(m_main->watch(), &TWatchActions::outsideFlow, m_main.get(),
                     [](const QString& plate, const QString& place) { Notify(u"偏离流向: "_s + plate, place); });
    QObject::connect(m_main->watch(), &TWatchActions::notLocated, m_main.get(),
                     [](const QStringList& plates, int hours) {
                         const auto [summary, body] = TWatchActions::NotLocatedText(plates, hours);
                         Notify(summary, body);
                     });
    m_manual = std::make_unique<THistoryWindows>();
    m_helpKey = std::make_unique<HelpKey>([this] { showManual(); });
    qApp->installEventFilter(m_helpKey.get());
    QObject::connect(m_main.get(), &TFormMain::helpRequested, m_main.get(), [this] { showManual(); });

    // The account's watch shows in the status bar from the login on, and
    // goes with the account at once, not at the watch's next tick.
    QObject::connect(m_login.get(), &TFormLogin::loggedIn, m_main.get(), [this] {
        m_locations.open();
        m_main->watch()->showStatus();
    });
    QObject::connect(m_login.get(), &TFormLogin::loggedIn, m_main.get(), &QWidget::show);
    // A log out comes back to the login window, for this or another account.
    QObject::connect(m_main.get(), &TFormMain::loggedOut, m_login.get(), [this, login = m_login.get()] {
        m_locations.close();
        m_main->watch()->showStatus();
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

QString TAppWindows::ManualPage() {
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr) {
        front = QApplication::activeWindow();
    }
    // The box in front of a window is about that window.
    if (qobject_cast<TFormMsg*>(front) != nullptr && front->parentWidget() != nullptr) {
        front = front->parentWidget()->window();
    }
    const struct {
        bool is;
        const char16_t* page;
    } pages[] = {
        {qobject_cast<TFormLogin*>(front) != nullptr, u"login"},
        {qobject_cast<TFormRegist*>(front) != nullptr, u"signup"},
        {qobject_cast<TFormMain*>(front) != nullptr, u"fleet"},
        {qobject_cast<TFormInput*>(front) != nullptr || qobject_cast<TFormCarType*>(front) != nullptr ||
             qobject_cast<TFormArea*>(front) != nullptr,
         u"editor"},
        {qobject_cast<TFormBatchResult*>(front) != nullptr, u"locate"},
        {qobject_cast<TFormImport*>(front) != nullptr, u"exchange"},
    };
    for (const auto& each : pages) {
        if (each.is) {
            return QString::fromUtf16(each.page);
        }
    }
    return u"index"_s;
}

bool TAppWindows::showManual() {
    const QString url = THistoryWindows::ManualUrl(ManualPage());
    std::optional<QPoint> centre;
    if (QWidget* front = QApplication::activeWindow()) {
        centre = front->frameGeometry().center();
    }
    if (url.isEmpty() || !m_manual->open(url, u"Zentra 使用手册"_s, centre)) {
        ShowMsg(u"提示"_s, u"无法打开使用手册"_s);
        return false;
    }
    return true;
}

TAppWindows::~TAppWindows() {
    TFormBase::SetMainWindow(nullptr);
}
