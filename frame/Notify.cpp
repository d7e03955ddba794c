// SPDX-License-Identifier: Apache-2.0
#include "frame/Notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

void Notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the notice is dropped silently.
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
                                       u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout (-1: the service's default).
    call << u"Zentra"_s << 0U << u"org.zentra.zentra"_s << summary << body << QStringList() << QVariantMap() << -1;
    // send() does not wait for a reply, so a missing notification service is never reported back.
    bus.send(call);
}
