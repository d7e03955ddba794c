#pragma once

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
// - every mouse and key input to the windows is dropped (not replayed later),
//   so nothing a user clicks can start a second request;
// - the pointer shows busy;
// - after about a second a small box over the window says what is going on
//   and offers "取消", which ends the request at once as a failed exchange.
//   The error box that would follow such a failure is not shown: the user
//   asked for it.
//
// Requests do not nest; the dropped input makes sure a user cannot make them.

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
};

// The texts of an ordinary request and of the fleet's loading.
RequestText ConnectingText();
RequestText FleetLoadingText();

// Runs work(progress) off this thread as described above, with the box over
// `over`'s window (or the active window when null). False when the user
// cancelled it.
bool RunRequestWork(const std::function<void(RequestProgress&)>& work, QWidget* over, const RequestText& text);

// True when the last request was cancelled by the user, until the next one
// starts. The error box uses it to stay silent about that failure.
bool LastRequestCancelled();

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

// op() → its result, run as described above.
template <class Op> auto RunRequest(Op&& op, QWidget* over = nullptr) {
    using Result = std::invoke_result_t<Op&>;
    std::optional<Result> result;
    RunRequestWork([&](RequestProgress&) { result.emplace(op()); }, over, ConnectingText());
    return std::move(*result);
}

// op(progress) → its result; the box shows the progress op reports.
template <class Op> auto RunRequestWithProgress(Op&& op, QWidget* over, const RequestText& text) {
    using Result = std::invoke_result_t<Op&, RequestProgress&>;
    std::optional<Result> result;
    RunRequestWork([&](RequestProgress& progress) { result.emplace(op(progress)); }, over, text);
    return std::move(*result);
}
