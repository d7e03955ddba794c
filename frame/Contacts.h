// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// The support contacts every window shows (the login window's labels, the
// fleet window's status bar): one place, so the two never disagree.
inline QString SupportPhoneText() {
    return QStringLiteral("客服电话:400-000-8631");
}

inline QString SupportChatText() {
    return QStringLiteral("在线客服:86318632");
}

inline QString DutyPhoneText() {
    return QStringLiteral("值班电话:010-00008631");
}
