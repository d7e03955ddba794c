// SPDX-License-Identifier: Apache-2.0
// The GUI tests share one QApplication on the offscreen platform, with a
// fixed locale and style and every file the program writes kept in a
// temporary folder.

#include "frame/Platform.h"
#include "tests/support/GuiTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir* g_root = nullptr;

void EmptyFolder(const QString& path) {
    QDir dir(path);
    dir.removeRecursively();
    QDir().mkpath(path);
}

} // namespace

namespace zentra::test {

QString ConfigPath() {
    return g_root->path() + u"/config/zentra/config.ini"_s;
}

QString DesktopPath() {
    return g_root->path() + u"/desktop"_s;
}

QString ScratchPath() {
    return g_root->path() + u"/scratch"_s;
}

void ResetFiles() {
    EmptyFolder(g_root->path() + u"/config"_s);
    EmptyFolder(DesktopPath());
    EmptyFolder(ScratchPath());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace zentra::test

int main(int argc, char** argv) {
    QTemporaryDir root;
    if (!root.isValid()) {
        return 1;
    }
    g_root = &root;
    // Before QApplication, so nothing reads the real ones first.
    // One offscreen screen of a common desktop's size, or of
    // ZENTRA_TEST_SCREEN=WxH for the tests of a small screen.
    QByteArray screen = qgetenv("ZENTRA_TEST_SCREEN");
    if (screen.isEmpty()) {
        screen = "1920x1080";
    }
    const qsizetype by = screen.indexOf('x');
    if (by > 0) {
        const QString config = root.path() + u"/screen.json"_s;
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" + screen.left(by) + R"(, "height": )" +
                   screen.mid(by + 1) + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + u"/config"_s));
    // The location logs of the accounts a test logs in to.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + u"/data"_s));
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(zentra::test::DesktopPath()));
    // No test reaches the desktop's own keyring: a bus that is not there.
    // The keyring tests start a session of their own and point here at it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root.path() + u"/no-session-bus"_s));
    zentra::test::ResetFiles();

    PrepareWebEngine();
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    SetupFonts();

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    g_root = nullptr;
    return result;
}
