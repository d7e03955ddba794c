// SPDX-License-Identifier: Apache-2.0
// The fleet window on its own, opening vehicle editors, for a look by eye
// against a running halvek-server (ZENTRA_API_URL) without the login window.
// Logs in as demo / demo123. Not installed.

#include "fleet/FormMain.h"
#include "frame/Platform.h"
#include "service/Company.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    SetupFonts();
    if (!core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success) {
        std::fprintf(stderr, "login as demo failed\n");
        return 1;
    }

    // The window opens its editors itself: F2, Ctrl+N, Return or a double click.
    TFormMain main(core.fleet);
    main.show();
    return QApplication::exec();
}
