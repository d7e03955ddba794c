// SPDX-License-Identifier: Apache-2.0
#include "history/HistoryHost.h"

#include "history/FormView.h"
#include "history/HistoryProtocol.h"
#include "history/WindowTitle.h"

#include <QFileInfo>
#include <QPoint>
#include <QUrl>

using namespace Qt::StringLiterals;

THistoryHost::THistoryHost(Report report, QObject* parent) : QObject(parent), m_report(std::move(report)) {}

// For "10 20 <address> Van 7", fields holds 10, 20 and the address, and from is left at the start
// of "Van 7".
void THistoryHost::openLine(const QByteArray& line) {
    // The centre and the address are words; the title is the rest.
    const QByteArray request = line.trimmed();
    QList<QByteArray> fields;
    qsizetype from = 0;
    while (fields.size() < 3) {
        const qsizetype space = request.indexOf(' ', from);
        fields << request.mid(from, space < 0 ? -1 : space - from);
        // With no further space, from moves to the end of the line, so the title is empty and a
        // line of fewer than three words leaves fields short.
        if (space < 0) {
            from = request.size();
            break;
        }
        from = space + 1;
    }
    bool valid = fields.size() == 3;
    bool placed = false;
    QPoint centre;
    // "- -" means unplaced. A single "-" next to a number fails toInt and makes the line invalid.
    if (valid && (fields[0] != "-" || fields[1] != "-")) {
        bool xOk = false;
        bool yOk = false;
        centre = QPoint(fields[0].toInt(&xOk), fields[1].toInt(&yOk));
        valid = xOk && yOk;
        placed = true;
    }
    const QUrl url = valid ? QUrl(QString::fromUtf8(fields[2]), QUrl::StrictMode) : QUrl();
    // The portal's pages, and the user manual's from the local disk.
    const bool manual = url.isLocalFile() && url.path().endsWith(u".html"_s) && QFileInfo(url.toLocalFile()).isFile();
    // A refused line is still answered with kClosed, so the client's count of open windows stays
    // balanced.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https" && !manual)) {
        m_report(history::kClosed);
        return;
    }
    auto* view = new TFormView();
    const QString title = history::WindowTitle(QString::fromUtf8(request.mid(from)));
    view->setTitle(title.isEmpty() ? QString::fromUtf8(history::kDefaultTitle) : title);
    connect(view, &QObject::destroyed, this, [this] {
        --m_windows;
        m_report(history::kClosed);
    });
    // Offsets step by kCascade per open window and repeat every eight. With two windows open, the
    // next is shifted by (64, 64); the ninth starts again at (0, 0).
    const QPoint cascade = QPoint(kCascade, kCascade) * (m_windows % 8);
    ++m_windows;
    if (placed) {
        // Centred over the client's main window, as a window of the client
        // would be.
        view->setPlacement(TFormBase::Placement::Keep);
        view->move(centre - QPoint(view->width() / 2, view->height() / 2) + cascade);
    }
    view->showUrl(url.toString(QUrl::FullyEncoded));
    // An unplaced window is shifted from wherever showUrl put it when it was shown.
    if (!placed) {
        view->move(view->pos() + cascade);
    }
    m_report(history::kShown);
}
