// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace zentra::test {

// A window's widget or part by its object name, as a user of the window
// would point at it; a missing one fails the test where it was asked for.
template <class T> T* Part(const QObject& window, const char* name) {
    T* part = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << "no " << name << " in " << window.objectName().toStdString();
    return part;
}

} // namespace zentra::test
