#include "history/HistoryHost.h"

#include "history/FormView.h"
#include "history/HistoryProtocol.h"

#include <QPoint>
#include <QUrl>

THistoryHost::THistoryHost(Report report, QObject* parent) : QObject(parent), m_report(std::move(report)) {}

void THistoryHost::openLine(const QByteArray& line) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    bool valid = fields.size() == 3;
    bool placed = false;
    QPoint centre;
    if (valid && (fields[0] != "-" || fields[1] != "-")) {
        bool xOk = false;
        bool yOk = false;
        centre = QPoint(fields[0].toInt(&xOk), fields[1].toInt(&yOk));
        valid = xOk && yOk;
        placed = true;
    }
    const QUrl url = valid ? QUrl(QString::fromUtf8(fields[2]), QUrl::StrictMode) : QUrl();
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
    view->showUrl(url.toString(QUrl::FullyEncoded));
    m_report(history::kShown);
}
