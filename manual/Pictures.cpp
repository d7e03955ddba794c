// SPDX-License-Identifier: Apache-2.0
// zentra-manual-pictures: the pictures of the user manual, taken from the
// client's real windows against a halvek-server of its own, so a window
// that changes changes its picture and one that no longer opens fails the
// build.
//
//     zentra-manual-pictures HALVEK-SERVER OUT-FOLDER
#include "app/AppWindows.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/VehicleActions.h"
#include "frame/Platform.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"
#include "service/ApiUrl.h"
#include "service/Portal.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Prints the reason to stderr and exits with code 1, so a build step that runs this fails.
[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "zentra-manual-pictures: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

void Save(QWidget* window, const QString& folder, const QString& name) {
    // Pending layout and paint are done before the grab; the picture is saved as folder/name.png.
    QApplication::processEvents();
    if (!window->isVisible() || !window->grab().save(folder + u'/' + name + u".png"_s)) {
        Fail(u"the window for %1.png did not show or its picture was not written"_s.arg(name));
    }
}

// Runs the event loop until `done` or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms) {
    // Polls `done` every 20 ms. The result is `done` read once more after the loop, so a condition
    // met just as the time ran out still counts as true.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 for wrong usage, set apart from the 1 that Fail gives.
    if (argc != 3) {
        std::fputs("用法: zentra-manual-pictures HALVEK-SERVER 输出文件夹\n", stderr);
        return 2;
    }
    // Nothing of this run touches the user's files: settings, the desktop
    // shortcut and the service's database all go to a folder of its own.
    QTemporaryDir scratch;
    // HOME is redirected too, so anything the client derives from the home folder also lands in
    // the scratch folder.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "HOME"}) {
        qputenv(name, scratch.path().toLocal8Bit());
    }
    // Offscreen unless the caller chose a platform, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    SkipOpenGL();
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    SetupFonts();
    UseChinese({u"qtbase"_s});
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(out)) {
        Fail(u"cannot make "_s + out);
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the server pick free ports, which it reports on its first output line; the
    // database lives in the scratch folder.
    server.start(QString::fromLocal8Bit(argv[1]), {u"--api-port"_s, u"0"_s, u"--portal-port"_s, u"0"_s, u"--db"_s,
                                                   scratch.filePath(u"halvek.db"_s), u"--seed-demo"_s, u"60"_s});
    QString listening;
    // Waits up to 30 s for a newline or for the server to exit; if it exits without the line, the
    // match below fails and its output is shown.
    if (!WaitFor(
            [&] {
                listening += QString::fromUtf8(server.readAllStandardOutput());
                return listening.contains(u'\n') || server.state() == QProcess::NotRunning;
            },
            30000)) {
        Fail(u"halvek-server did not start"_s);
    }
    const QRegularExpressionMatch ports = QRegularExpression(u"listening api=(\\d+) portal=(\\d+)"_s).match(listening);
    if (!ports.hasMatch()) {
        Fail(u"halvek-server said: "_s + listening);
    }
    Halvek::SetApiBaseUrl("http://127.0.0.1:" + ports.captured(1).toStdString());
    Halvek::SetPortalBaseUrl("http://127.0.0.1:" + ports.captured(2).toStdString());

    TAppWindows windows;
    TFormLogin* login = windows.FormLogin();
    login->show();
    // The texts are set after show. Because the scratch config has remember off, the keyring read
    // that the first showing queues returns at once and changes nothing.
    login->txt_code->setText(u"demo"_s);
    login->txt_password->setText(u"demo123"_s);
    Save(login, out, u"login"_s);

    // exec blocks in the dialog's own loop; this queued call runs inside that loop, saves the
    // picture and closes the window, and that lets exec return.
    QTimer::singleShot(0, windows.FormRegist(), [&] {
        Save(windows.FormRegist(), out, u"signup"_s);
        windows.FormRegist()->Img_closeClick();
    });
    windows.FormRegist()->exec();

    TFormMain* fleet = windows.FormMain();
    bool loaded = false;
    // Connected before the click, so a fleetLoaded that comes during or after the login request is
    // not missed.
    QObject::connect(fleet, &TFormMain::fleetLoaded, fleet, [&] { loaded = true; });
    login->btn_login->click();
    if (!WaitFor([&] { return loaded; }, 60000)) {
        Fail(u"the demo account's fleet did not load"_s);
    }
    fleet->showNormal();
    fleet->resize(1280, 760);
    Save(fleet, out, u"fleet"_s);

    // Selects the first row so the edit action has a vehicle to work on.
    fleet->findChild<QTableView*>(u"grid"_s)->setCurrentIndex(fleet->gridModel()->index(0, 0));
    fleet->actions()->btn_editClick();
    QWidget* editor = nullptr;
    WaitFor(
        [&] {
            // Any active window other than the fleet window is taken to be the editor.
            editor = QApplication::activeWindow() != fleet ? QApplication::activeWindow() : nullptr;
            return editor != nullptr;
        },
        10000);
    if (editor == nullptr) {
        Fail(u"the editor did not open"_s);
    }
    Save(editor, out, u"editor"_s);
    editor->close();

    // The server is stopped, with up to 10 s allowed for it to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
