// SPDX-License-Identifier: Apache-2.0
#include "app/AppWindows.h"
#include "app/CommandLine.h"
#include "frame/Platform.h"
#include "login/FormLogin.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    if (const auto status = AnswerTerminalOption(argc, argv)) {
        return *status;
    }
    // The embedded browser lives in zentra-history; the client draws without
    // OpenGL.
    SkipOpenGL();
    QApplication app(argc, argv);
    // The title of the task bar entry and the name of the desktop shortcut.
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    // The desktop entry the windows belong to (its icon in the task bar, the
    // app id on Wayland), the name the AppStream data gives it.
    QGuiApplication::setDesktopFileName(u"org.zentra.zentra"_s);
    SetupFonts();
    UseChinese({u"qtbase"_s});

    TAppWindows windows;
    windows.FormLogin()->show();
    RestoreOpenGLForChildren();
    return QApplication::exec();
}
