// SPDX-License-Identifier: Apache-2.0
// zentra-history: the history windows of the client, in a program of their
// own so the client never loads the embedded browser it needs until a
// history track is asked for. The client writes one request line per window
// to this program's standard input and reads "shown" / "closed" from its
// output (history/HistoryProtocol.h); when the input ends, so does this
// program.
#include "frame/Platform.h"
#include "history/FormView.h"
#include "history/HistoryHost.h"
#include "history/HistoryProtocol.h"

#include <QApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
#ifndef Q_OS_WIN
    // A client that is gone is noticed on the input; a write to it must not
    // kill this program first.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    PrepareWebEngine();
    QApplication app(argc, argv);
    // The same title suffix and task bar name as the client's own windows.
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    SetupFonts();
    UseChinese({u"qtbase"_s, u"qtwebengine"_s});
    // The pages' console messages name the page, whose address carries the
    // login token.
    QLoggingCategory::setFilterRules(u"js=false"_s);
    // Windows come and go; only the end of the input ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    auto* host = new THistoryHost([](const char* word) {
        std::fputs(word, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });

    // Standard input is a pipe, which the event loop cannot watch on every
    // system; a thread reads it and hands each line to the window thread.
    std::thread reader([host] {
        std::string line;
        while (history::ReadRequestLine(std::cin, line)) {
            QMetaObject::invokeMethod(
                host, [host, bytes = QByteArray::fromStdString(line)] { host->openLine(bytes); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });

    // Only the end of the input quits, so the reader has finished by then.
    const int status = QApplication::exec();
    reader.join();
    // Nothing is reported once the client has let go; the windows go before
    // the browser's profile does.
    delete host;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TFormView*>(window) != nullptr) {
            delete window;
        }
    }
    return status;
}
