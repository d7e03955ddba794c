// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// A desktop notification (the freedesktop notification service on the
// session bus) with the program's name and icon. Sent without waiting for
// an answer; without a session bus or a notification service nothing shows
// and nothing fails.
void Notify(const QString& summary, const QString& body);
