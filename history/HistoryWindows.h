// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

// The client's side of the history windows. The embedded browser lives in a
// program of its own, zentra-history, so a session that never opens a
// history track loads none of it. The first request starts the helper;
// every request opens one more window in it; once the last of its windows
// has closed the helper is told to go, and its memory goes with it. The
// helper ends with this object (and with the client, even when the client
// dies: the helper leaves when its standard input ends).
class THistoryWindows : public QObject {
    Q_OBJECT
public:
    explicit THistoryWindows(QObject* parent = nullptr);
    // Ends the helper: it is asked to close its windows and killed if it
    // does not go within a few seconds.
    ~THistoryWindows() override;

    // Opens a window titled `title` (empty: the history track's) on url in
    // the helper, centred on `centre` (none: the middle of the screen).
    // False when the helper cannot be started or url is not one line.
    bool open(const QString& url, const QString& title = {}, std::optional<QPoint> centre = std::nullopt);

    // Windows asked for and not yet reported closed.
    int openWindows() const { return m_open; }
    // The running helper's process id, 0 when none runs.
    qint64 helperPid() const;

    // The helper program: next to the client's executable, else where the
    // package installs it.
    static QString HelperProgram();
    // The page of the user manual (`page`.html) as an address a window
    // opens: in the build folder's manual when there is one, else where the
    // package installs it. Empty when neither holds the page.
    static QString ManualUrl(const QString& page);
    // Tests point the helper elsewhere; an empty program restores the
    // lookup.
    static void SetHelperProgram(const QString& program, const QStringList& arguments = {});

signals:
    void windowShown();
    void windowClosed();
    // The helper ended, told to or not.
    void helperFinished();

private:
    bool startHelper();
    void readHelper();
    void helperEnded();
    // Lets the current helper go: closes its input, so it exits.
    void releaseHelper();

    QProcess* m_helper = nullptr;
    int m_open = 0;
};
