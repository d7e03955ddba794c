// SPDX-License-Identifier: Apache-2.0
#include "history/HistoryWindows.h"

#include "history/HistoryProtocol.h"
#include "history/WindowTitle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct HelperOverride {
    QString program;
    QStringList arguments;
};

HelperOverride& Override() {
    static HelperOverride helper;
    return helper;
}

#ifdef Q_OS_WIN
constexpr QStringView kHelperName = u"zentra-history.exe";
#else
constexpr QStringView kHelperName = u"zentra-history";
#endif

// How long the client waits for a helper told to go before it kills it: the
// browser takes a moment to close its own processes, and killed it may leave
// them to find out for themselves.
constexpr int kGraceMs = 3000;

} // namespace

THistoryWindows::THistoryWindows(QObject* parent) : QObject(parent) {}

THistoryWindows::~THistoryWindows() {
    const QList<QProcess*> helpers = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* helper : helpers) {
        helper->disconnect(this);
        helper->closeWriteChannel();
    }
    const QDeadlineTimer deadline(kGraceMs);
    for (QProcess* helper : helpers) {
        if (helper->state() != QProcess::NotRunning &&
            !helper->waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            helper->kill();
            helper->waitForFinished(1000);
        }
    }
}

QString THistoryWindows::HelperProgram() {
    if (!Override().program.isEmpty()) {
        return Override().program;
    }
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + kHelperName;
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    // Installed: the helper's place relative to the client's, whatever the
    // prefix.
    return QFileInfo(QCoreApplication::applicationDirPath() + u'/' + QString::fromUtf8(ZENTRA_HISTORY_FROM_BIN))
        .absoluteFilePath();
}

QString THistoryWindows::ManualUrl(const QString& page) {
    const QString name = u'/' + page + u".html"_s;
    const QStringList folders = {QString::fromUtf8(ZENTRA_MANUAL_BUILT), QCoreApplication::applicationDirPath() + u'/' +
                                                                             QString::fromUtf8(ZENTRA_MANUAL_FROM_BIN)};
    for (const QString& folder : folders) {
        if (const QFileInfo file(folder + name); file.isFile()) {
            return QUrl::fromLocalFile(file.canonicalFilePath()).toString(QUrl::FullyEncoded);
        }
    }
    return {};
}

void THistoryWindows::SetHelperProgram(const QString& program, const QStringList& arguments) {
    Override() = {program, arguments};
}

qint64 THistoryWindows::helperPid() const {
    return m_helper != nullptr ? m_helper->processId() : 0;
}

bool THistoryWindows::open(const QString& url, const QString& title, std::optional<QPoint> centre) {
    if (url.isEmpty() || url.contains(u'\n') || url.contains(u'\r') || url.contains(u' ') ||
        url.size() >= history::kMaxLine - 32 - history::kMaxTitle * 4) {
        return false;
    }
    if (m_helper == nullptr && !startHelper()) {
        return false;
    }
    QByteArray line =
        centre ? QByteArray::number(centre->x()) + ' ' + QByteArray::number(centre->y()) : QByteArrayLiteral("- -");
    line += ' ' + url.toUtf8();
    // The title ends the line: only what a title bar shows of it travels.
    if (const QString shown = history::WindowTitle(title); !shown.isEmpty()) {
        line += ' ' + shown.toUtf8();
    }
    line += '\n';
    ++m_open;
    m_helper->write(line);
    return true;
}

bool THistoryWindows::startHelper() {
    auto* helper = new QProcess(this);
    helper->setProgram(HelperProgram());
    helper->setArguments(Override().arguments);
    // Its diagnostics are the client's; its output is the protocol.
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(helper, &QProcess::readyReadStandardOutput, this, [this, helper] {
        if (helper == m_helper) {
            readHelper();
        }
    });
    connect(helper, &QProcess::finished, this, [this, helper] {
        if (helper == m_helper) {
            m_helper = nullptr;
            helperEnded();
        }
        helper->deleteLater();
        emit helperFinished();
    });
    helper->start();
    if (!helper->waitForStarted(10000)) {
        helper->disconnect(this);
        delete helper;
        return false;
    }
    m_helper = helper;
    return true;
}

void THistoryWindows::readHelper() {
    while (m_helper != nullptr && m_helper->canReadLine()) {
        const QByteArray word = m_helper->readLine().trimmed();
        if (word == history::kShown) {
            emit windowShown();
        } else if (word == history::kClosed && m_open > 0) {
            --m_open;
            emit windowClosed();
            if (m_open == 0) {
                releaseHelper();
            }
        }
    }
}

void THistoryWindows::helperEnded() {
    // A helper that died took its windows with it.
    while (m_open > 0) {
        --m_open;
        emit windowClosed();
    }
}

void THistoryWindows::releaseHelper() {
    // It stays a child of this object until it has exited, so the client
    // still ends it should it linger; a new request starts a fresh one.
    QProcess* helper = std::exchange(m_helper, nullptr);
    helper->closeWriteChannel();
}
