// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// The remembered password in the desktop's keyring (the Secret Service, via
// QtKeychain), instead of in config.ini. One entry, as config.ini has one
// password: the user it belongs to is config.ini's user.
namespace Keyring {

enum class Outcome {
    done,        // read (with a password), stored or removed
    notFound,    // the keyring answers and holds no password of ours
    unavailable, // no Secret Service, or it refused: the file has to do
    stopped,     // 取消 during the wait, or another request was running
};

// Starts reading and returns at once; `done` runs later on this thread with
// the outcome and, for done, the password. Never called once `context` is
// gone.
void ReadPassword(QObject* context, std::function<void(Outcome, const QString&)> done);

// Store and remove are waited for through the request runner (the windows
// paint, input is held off, a keyring that asks to be unlocked gets the
// request box with 取消 after a second), with the box over `over`.
Outcome StorePassword(const QString& password, QWidget* over);
Outcome RemovePassword(QWidget* over);

// The service name of the entry (also what `secret-tool` finds it by:
// server=<this> user=<kKey>).
inline constexpr char16_t kService[] = u"Zentra";
inline constexpr char16_t kKey[] = u"password";

} // namespace Keyring
