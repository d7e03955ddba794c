// SPDX-License-Identifier: Apache-2.0
#include "frame/RequestRunner.h"

#include "frame/FormBase.h"
#include "frame/Theme.h"
#include "service/Transport.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

int g_boxDelay = 1000;
bool g_running = false;
bool g_closingFromCode = false;

// The small box of a request that takes a while: what is going on, and
// "取消".
class TFormWait : public TFormBase {
public:
    // `onStop`, when given, is the first "取消" of a request that changes
    // something: it stops the sending and the box waits for what was sent;
    // a second press gives up waiting (`onCancel`).
    TFormWait(QWidget* parent, std::function<void()> onCancel, std::function<void()> onStop)
        : TFormBase(parent), m_cancel(std::move(onCancel)), m_stop(std::move(onStop)) {
        setObjectName(u"requestBox"_s);
        setWindowTitle(u"请稍候"_s);
        setWindowFlag(Qt::Dialog);
        resize(330, 128);
        auto* panel = Theme::MakePanel(this, Theme::kPanel);
        lbl_message = new QLabel(panel);
        lbl_message->setObjectName(u"lbl_message"_s);
        lbl_message->setTextFormat(Qt::PlainText);
        lbl_message->setAlignment(Qt::AlignCenter);
        lbl_message->setWordWrap(true);
        lbl_message->setFont(Theme::SongFont(14));
        lbl_message->setGeometry(8, 12, 300, 40);
        btn_cancel = Theme::MakeGlowButton(u"取消"_s, panel);
        btn_cancel->setObjectName(u"btn_cancel"_s);
        btn_cancel->setGeometry(134, 60, 49, 21);
        // Keys typed ahead while the box comes up (Return to confirm what
        // follows, a Space) must not throw the request away: the button
        // takes no focus and is nobody's default, so only a click, Esc or
        // the close button cancel.
        btn_cancel->setAutoDefault(false);
        btn_cancel->setFocusPolicy(Qt::NoFocus);
        btn_cancel->setToolTip(u"取消 (Esc)"_s);
        QObject::connect(btn_cancel, &QPushButton::clicked, this, [this] { cancel(); });
        FormCreate();
        setContent(panel);
        CompactCaption();
        HideMinimize();
    }

    void cancel() {
        if (!btn_cancel->isEnabled()) {
            return;
        }
        if (m_stop) {
            m_stop();
            m_stop = nullptr;
            stopping = true;
            lbl_message->setText(u"请求已发出, 将按服务结果更新"_s);
            btn_cancel->setText(u"放弃等待"_s);
            btn_cancel->setToolTip(u"不再等待已发出请求的结果 (Esc)"_s);
            return;
        }
        btn_cancel->setEnabled(false);
        lbl_message->setText(u"正在取消..."_s);
        m_cancel();
    }

    // Esc and the caption's close button cancel; the box itself goes away
    // when the request has ended.
    void reject() override { cancel(); }

    QLabel* lbl_message = nullptr;
    QPushButton* btn_cancel = nullptr;
    // The sending was stopped; the box waits for the answers of what left.
    bool stopping = false;

private:
    std::function<void()> m_cancel;
    std::function<void()> m_stop;
};

// Drops the input of every window but the request box while a request runs.
class InputGate : public QObject {
public:
    QPointer<QWidget> box;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted, a key is delivered to the focus as a key press (which
            // is dropped below) instead of starting a shortcut or a menu's
            // accelerator; the box's own keys (Esc, Return) go on.
            if (!forBox(watched)) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::Shortcut:
            // Qt sends the shortcut itself from the program, not from the
            // window system, so it is dropped whatever its origin.
            return !forBox(watched);
        default:
            break;
        }
        // Otherwise only what comes from the user; the program's own calls
        // go through. (A close reaches a window as if from the window system
        // either way; CloseFromCode marks the program's own.)
        if (!event->spontaneous()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return !forBox(watched);
        case QEvent::Close:
            if (!forBox(watched) && !g_closingFromCode) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool forBox(QObject* watched) const {
        if (box == nullptr) {
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return widget == box || box->isAncestorOf(widget);
        }
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            return window == box->windowHandle();
        }
        return false;
    }
};

// Progress from the worker, read by the box's timer.
class SharedProgress : public RequestProgress {
public:
    void report(long long done, long long total) override {
        std::lock_guard lock(m_mutex);
        m_done = done;
        m_total = total;
        m_reported = true;
    }
    bool read(long long& done, long long& total) const {
        std::lock_guard lock(m_mutex);
        done = m_done;
        total = m_total;
        return m_reported;
    }

private:
    mutable std::mutex m_mutex;
    long long m_done = 0;
    long long m_total = 0;
    bool m_reported = false;
};

} // namespace

RequestSignals& RequestSignals::instance() {
    static RequestSignals notifier;
    return notifier;
}

bool RequestRunning() {
    return g_running;
}

RequestText ConnectingText() {
    return {u"正在连接服务,请稍候..."_s, u"正在连接服务,请稍候..."_s};
}

RequestText ChangeText() {
    return {u"正在连接服务,请稍候..."_s, u"正在连接服务,请稍候..."_s, true};
}

RequestText FleetLoadingText() {
    return {u"正在读取车队,请稍候..."_s, u"正在读取车队: 已收到 %1 / %2 辆"_s};
}

RequestText BatchText(Halvek::BatchAction action) {
    switch (action) {
    case Halvek::BatchAction::locate:
        return {u"正在定位,请稍候..."_s, u"正在定位: %1 / %2 辆"_s, true};
    case Halvek::BatchAction::authorise:
        return {u"正在发送定位授权短信,请稍候..."_s, u"正在发送定位授权短信: %1 / %2 辆"_s, true};
    case Halvek::BatchAction::remove:
        return {u"正在删除,请稍候..."_s, u"正在删除: %1 / %2 辆"_s, true};
    }
    return ConnectingText();
}

void CloseFromCode(QWidget* window) {
    const bool before = g_closingFromCode;
    g_closingFromCode = true;
    window->close();
    g_closingFromCode = before;
}

void SetRequestBoxDelay(int milliseconds) {
    g_boxDelay = milliseconds;
}

RequestEnd RunRequestWork(const std::function<void(RequestProgress&)>& work, QWidget* over, const RequestText& text) {
    if (g_running || QThread::currentThread() != qApp->thread()) {
        // Inside another request (a timer or a program's own event during
        // the wait), or not from the windows: never run it on top of the
        // one that runs, whose state it would share.
        return RequestEnd::refused;
    }
    Halvek::HttpClient& client = Halvek::HttpClient::instance();
    client.allow();
    SharedProgress progress;
    g_running = true;
    bool cancelled = false;
    emit RequestSignals::instance().started();

    // The window may be destroyed while the request runs (its box with it).
    const QPointer<QWidget> window = over != nullptr ? over->window() : QApplication::activeWindow();
    InputGate gate;
    qApp->installEventFilter(&gate);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        // By name, so that nothing of ours crosses threads: Qt frees a queued
        // functor under a reference count kept inside Qt, so a functor read
        // on the windows' thread and freed on this one looks like a race to
        // ThreadSanitizer, which cannot see into Qt (not instrumented).
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });

    QPointer<TFormWait> box;
    auto cancel = [&client, &cancelled] {
        cancelled = true;
        client.cancel();
    };
    // A change stops only its sending at first: what has left is waited for,
    // and its answer is the outcome.
    std::function<void()> stop;
    if (text.finishSent) {
        stop = [&client] { client.stopSending(); };
    }
    auto showProgress = [&] {
        long long done = 0;
        long long total = 0;
        if (box != nullptr && box->btn_cancel->isEnabled() && !box->stopping) {
            box->lbl_message->setText(progress.read(done, total) ? text.progress.arg(done).arg(total) : text.waiting);
        }
    };
    QTimer boxTimer;
    boxTimer.setSingleShot(true);
    QObject::connect(&boxTimer, &QTimer::timeout, &loop, [&] {
        if (finished) {
            return;
        }
        box = new TFormWait(window.data(), cancel, stop);
        gate.box = box;
        showProgress();
        if (window != nullptr) {
            box->move(window->frameGeometry().center() - QPoint(box->width() / 2, box->height() / 2));
        }
        box->show();
        box->raise();
        box->activateWindow();
        box->setFocus();
    });
    QTimer progressTimer;
    QObject::connect(&progressTimer, &QTimer::timeout, &loop, showProgress);
    boxTimer.start(g_boxDelay);
    progressTimer.start(100);

    // The worker's quit arrives through this loop even when the work was
    // already done before it started.
    loop.exec();
    worker.join();
    boxTimer.stop();
    progressTimer.stop();
    const bool boxShown = box != nullptr;
    delete box.data();
    // Back from the box: the window the user was working in, with the focus
    // where it was, not whichever window the system picks.
    if (boxShown && window != nullptr && window->isVisible()) {
        window->activateWindow();
    }
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&gate);
    g_running = false;
    emit RequestSignals::instance().finished();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return cancelled ? RequestEnd::cancelled : RequestEnd::done;
}
