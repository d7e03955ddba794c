// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "service/BatchRequests.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

// The one way a window makes a service request. The operation runs on a
// thread of its own while the windows keep painting and their clocks keep
// ticking; the caller still gets the operation's result back in line, as if
// it had run on the spot. While it runs:
// - every user action on the windows is dropped (not replayed later): mouse,
//   keys, shortcuts and menu accelerators, wheel, drag and drop, context
//   menus and closes, from the first moment of the request;
// - the pointer shows busy;
// - after about a second a small box over the window says what is going on
//   and offers "取消", which ends the request at once as a failed exchange.
//   The error box that would follow such a failure is not shown: the user
//   asked for it.
//
// One request runs at a time, in every build: a request asked for while
// one runs (or from another thread) is refused without running, and the
// caller gets a cancelled failure it handles silently.

// Told by a long operation how far it got; callable from any thread.
class RequestProgress {
public:
    virtual ~RequestProgress() = default;
    virtual void report(long long done, long long total) = 0;
};

struct RequestText {
    // The box's text while it waits, and with progress reported, the text
    // with %1 (done) and %2 (total).
    QString waiting;
    QString progress;
    // A request that changes something on the service (a save, a delete, a
    // charged locate): "取消" stops only what has not been sent, and the box
    // waits for the answers of what has, so the windows show what the
    // service did ("请求已发出, 将按服务结果更新").
    bool finishSent = false;
};

// The texts of an ordinary request, of one that changes something on the
// service, of the fleet's loading, and of an action on several vehicles
// (Halvek::RunBatch, a change too), whose box counts "N / M".
RequestText ConnectingText();
RequestText ChangeText();
RequestText FleetLoadingText();
RequestText BatchText(Halvek::BatchAction action);

// How a request ended.
enum class RequestEnd {
    done,      // the operation ran to its end
    cancelled, // the user pressed "取消": the exchange under way failed
    refused,   // another request was running: the operation never ran
};

// Runs work(progress) off this thread as described above, with the box over
// `over`'s window (or the active window when null).
RequestEnd RunRequestWork(const std::function<void(RequestProgress&)>& work, QWidget* over, const RequestText& text);

// What a caller gets back from a request that did not run to its end: for a
// service result, a cancelled network failure (ShowError stays silent about
// it); anything else is value-initialised.
template <class Result> void MarkStopped(Result&, RequestEnd) {}
inline void MarkStopped(Halvek::THalvekResult& result, RequestEnd end) {
    if (end == RequestEnd::refused) {
        result = Halvek::NetworkFailure();
    }
    result.cancelled = true;
}
// A batch tells its own cancel, vehicle by vehicle; one that never ran (a
// refused request) has no vehicles and sent nothing.
inline void MarkStopped(Halvek::TBatchResult& result, RequestEnd end) {
    if (end == RequestEnd::refused) {
        result.cancelled = true;
    }
}

// Tells the windows, on their thread, when a request starts and when it has
// ended. A view that paints straight from the service's records (the fleet
// grid) must hold still in between: the operation may change them.
class RequestSignals : public QObject {
    Q_OBJECT
public:
    static RequestSignals& instance();

signals:
    void started();
    void finished();
};

// True between started() and finished().
bool RequestRunning();

// Closes a window on the program's own account. A window system delivers
// every close alike, and the user's are dropped while a request runs; this
// one goes through.
void CloseFromCode(QWidget* window);

// How long a request runs before its box appears.
void SetRequestBoxDelay(int milliseconds);

// op() → its result, run as described above; `text` ChangeText() for a
// request that changes something on the service.
template <class Op> auto RunRequest(Op&& op, QWidget* over = nullptr, const RequestText& text = ConnectingText()) {
    using Result = std::invoke_result_t<Op&>;
    std::optional<Result> result;
    const RequestEnd end = RunRequestWork([&](RequestProgress&) { result.emplace(op()); }, over, text);
    if (!result) {
        result.emplace();
    }
    if (end != RequestEnd::done) {
        MarkStopped(*result, end);
    }
    return std::move(*result);
}

// op(progress) → its result; the box shows the progress op reports.
template <class Op> auto RunRequestWithProgress(Op&& op, QWidget* over, const RequestText& text) {
    using Result = std::invoke_result_t<Op&, RequestProgress&>;
    std::optional<Result> result;
    const RequestEnd end = RunRequestWork([&](RequestProgress& progress) { result.emplace(op(progress)); }, over, text);
    if (!result) {
        result.emplace();
    }
    if (end != RequestEnd::done) {
        MarkStopped(*result, end);
    }
    return std::move(*result);
}
