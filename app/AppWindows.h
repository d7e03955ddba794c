// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/FleetOperations.h"
#include "service/FleetStore.h"
#include "service/Session.h"
#include "watch/AccountLog.h"

#include <QString>

#include <memory>

class TFormLogin;
class TFormMain;
class TFormMsg;
class TFormRegist;
class TFormCarType;
class TFormArea;
class TFormKey;
class THistoryWindows;
class QObject;

// The windows that live for the whole run, created in their fixed order and
// wired together: the login window is the main window, a login shows the
// fleet window, 注册 opens the sign-up window, 取消 ends the event loop. It
// owns the session and the fleet they share, and hands them to the windows.
// Needs a QApplication.
class TAppWindows {
public:
    TAppWindows();
    ~TAppWindows();
    TAppWindows(const TAppWindows&) = delete;
    TAppWindows& operator=(const TAppWindows&) = delete;

    TFormLogin* FormLogin() const { return m_login.get(); }
    TFormMain* FormMain() const { return m_main.get(); }
    TFormMsg* FormMsg() const { return m_msg.get(); }
    TFormRegist* FormRegist() const { return m_regist.get(); }
    TFormCarType* FormCarType() const { return m_carType.get(); }
    TFormArea* FormArea() const { return m_area.get(); }
    TFormKey* FormKey() const { return m_key.get(); }
    const Halvek::TFleetOperations& Fleet() const { return m_fleet; }
    Zentra::Watch::TAccountLog& Locations() { return m_locations; }

    // The user manual in the client's own web window, at the page of the
    // window in front (F1 anywhere, "帮助" in 系统设置). False, after telling
    // the user, when the manual is not there.
    bool showManual();
    // The manual's page for the window in front.
    static QString ManualPage();

private:
    // Made before the windows and gone after them: every window may hold on
    // to them for its whole life.
    Halvek::TSession m_session;
    Halvek::TFleetStore m_store;
    Halvek::TFleetOperations m_fleet{m_session, m_store};
    // The logged-in account's location log, which the fleet operations
    // record every locate into.
    Zentra::Watch::TAccountLog m_locations{m_fleet};
    // Declared in creation order, so they are destroyed in the reverse one.
    std::unique_ptr<TFormLogin> m_login;
    std::unique_ptr<TFormMain> m_main;
    std::unique_ptr<TFormMsg> m_msg;
    std::unique_ptr<TFormRegist> m_regist;
    std::unique_ptr<TFormCarType> m_carType;
    std::unique_ptr<TFormArea> m_area;
    std::unique_ptr<TFormKey> m_key;
    // The manual's web windows, and the key that opens them.
    std::unique_ptr<THistoryWindows> m_manual;
    std::unique_ptr<QObject> m_helpKey;
};
