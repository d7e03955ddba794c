// SPDX-License-Identifier: Apache-2.0
// A desktop notification reaches the freedesktop notification service: a
// fake one on a session bus of the test's own (dbus-daemon), so no desktop
// is needed and none is disturbed.
#include "frame/Notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The notification service's one call, as the desktop's would take it.
class FakeNotifications : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QString app;
        QString icon;
        QString summary;
        QString body;
    };
    QList<Call> calls;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        if (message.interface() != u"org.freedesktop.Notifications"_s || args.size() != 8) {
            return false;
        }
        calls << Call{message.member(), args[0].toString(), args[2].toString(), args[3].toString(), args[4].toString()};
        connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
        return true;
    }
};

TEST(Notify, TheNotificationServiceGetsTheSummaryAndTheBody) {
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    }
    QProcess daemon;
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 10000);
    const QByteArray address = daemon.readLine().trimmed();
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), u"fake-notifications"_s);
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerVirtualObject(u"/org/freedesktop/Notifications"_s, &fake));
    ASSERT_TRUE(service.registerService(u"org.freedesktop.Notifications"_s));

    Notify(u"偏离流向: 京A12345"_s, u"广东省广州市天河区"_s);
    QTRY_COMPARE_WITH_TIMEOUT(fake.calls.size(), 1, 10000);
    EXPECT_EQ(fake.calls[0].member, u"Notify"_s);
    EXPECT_EQ(fake.calls[0].app, u"Zentra"_s);
    EXPECT_EQ(fake.calls[0].icon, u"org.zentra.zentra"_s);
    EXPECT_EQ(fake.calls[0].summary, u"偏离流向: 京A12345"_s);
    EXPECT_EQ(fake.calls[0].body, u"广东省广州市天河区"_s);

    QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
    daemon.kill();
    daemon.waitForFinished(5000);
}

} // namespace
