#include "history/HistoryHost.h"

#include "history/FormView.h"
#include "history/HistoryProtocol.h"

#include <QGuiApplication>
#include <QPoint>
#include <QUrl>
#include <QWindow>

THistoryHost::THistoryHost(Report report, QObject* parent) : QObject(parent), m_report(std::move(report)) {}

void THistoryHost::openLine(const QByteArray& line) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    bool valid = fields.size() == 4;
    quint64 owner = 0;
    bool placed = false;
    QPoint centre;
    if (valid) {
        owner = fields[0].toULongLong(&valid);
    }
    if (valid && (fields[1] != "-" || fields[2] != "-")) {
        bool xOk = false;
        bool yOk = false;
        centre = QPoint(fields[1].toInt(&xOk), fields[2].toInt(&yOk));
        valid = xOk && yOk;
        placed = true;
    }
    const QUrl url = valid ? QUrl(QString::fromUtf8(fields[3]), QUrl::StrictMode) : QUrl();
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        m_report(history::kClosed);
        return;
    }
    auto* view = new TFormView();
    connect(view, &QObject::destroyed, this, [this] { m_report(history::kClosed); });
    if (placed) {
        // Centred over the client's main window, as a window of the client
        // would be.
        view->setPlacement(TFormBase::Placement::Keep);
        view->move(centre - QPoint(view->width() / 2, view->height() / 2));
    }
    if (owner != 0 && QGuiApplication::platformName() == u"xcb") {
        // Above the client's window that asked for it, as its own child
        // window was: an X11 window id means the same in every program on
        // the display. Set before the window is mapped.
        view->winId();
        if (QWindow* client = QWindow::fromWinId(static_cast<WId>(owner))) {
            static_cast<QObject*>(client)->setParent(view);
            view->windowHandle()->setTransientParent(client);
        }
    }
    view->showUrl(url.toString(QUrl::FullyEncoded));
    m_report(history::kShown);
}
