// SPDX-License-Identifier: Apache-2.0
#include "login/Keyring.h"

#include "frame/RequestRunner.h"
#include "service/Transport.h"

#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace Keyring {
namespace {

Outcome outcomeOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return Outcome::done;
    case QKeychain::EntryNotFound:
        return Outcome::notFound;
    default:
        // No backend, no bus, a refused or locked collection: every one of
        // them means the password cannot live there now.
        return Outcome::unavailable;
    }
}

template <class Job> Job* newJob() {
    auto* job = new Job(QString::fromUtf16(kService));
    job->setKey(QString::fromUtf16(kKey));
    // Never QtKeychain's own plain-text fallback: where there is no keyring,
    // config.ini (mode 0600) is the one place, and the user is told so.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    return job;
}

// Starts the job on the windows' thread, where its replies arrive, and waits
// for it through the request runner: the worker only watches for the end or
// for 取消. A job abandoned by 取消 finishes on its own and deletes itself.
Outcome runAndWait(QKeychain::Job* job, QWidget* over) {
    auto error = std::make_shared<std::atomic<int>>(-1);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [error](QKeychain::Job* finished) { *error = static_cast<int>(finished->error()); });
    job->start();
    struct Waited {
        bool finished = false;
        int error = 0;
    };
    const Waited waited = RunRequestWithProgress(
        [error](RequestProgress&) {
            const Halvek::HttpClient& client = Halvek::HttpClient::instance();
            while (*error < 0 && !client.cancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const int seen = *error;
            return seen < 0 ? Waited{} : Waited{true, seen};
        },
        over, RequestText{u"正在访问密码库,请稍候..."_s, u"正在访问密码库,请稍候..."_s});
    return waited.finished ? outcomeOf(static_cast<QKeychain::Error>(waited.error)) : Outcome::stopped;
}

} // namespace

void ReadPassword(QObject* context, std::function<void(Outcome, const QString&)> done) {
    auto* job = newJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, context, [context, job, done = std::move(done)](QKeychain::Job*) {
        const Outcome outcome = outcomeOf(job->error());
        const QString password = outcome == Outcome::done ? job->textData() : QString();
        // After the job has ended: QtKeychain runs one job at a time, so a
        // store started from `done` would wait for this one for ever.
        QTimer::singleShot(0, context, [done, outcome, password] { done(outcome, password); });
    });
    job->start();
}

Outcome StorePassword(const QString& password, QWidget* over) {
    auto* job = newJob<QKeychain::WritePasswordJob>();
    job->setTextData(password);
    return runAndWait(job, over);
}

Outcome RemovePassword(QWidget* over) {
    const Outcome outcome = runAndWait(newJob<QKeychain::DeletePasswordJob>(), over);
    // Nothing there is as good as removed.
    return outcome == Outcome::notFound ? Outcome::done : outcome;
}

} // namespace Keyring
