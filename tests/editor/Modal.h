// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zentra::test {

// Calls show(), which runs `dialog` modally, and drives the dialog with act()
// once it is up. A dialog that act() leaves open fails the test and is ended
// with -1 after a few seconds, so a broken window never hangs the suite.
inline int WhileModal(QDialog* dialog, const std::function<int()>& show, const std::function<void()>& act) {
    bool acted = false;
    QTimer::singleShot(0, dialog, [&] {
        acted = true;
        EXPECT_TRUE(dialog->isVisible());
        act();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, dialog, [dialog] {
        ADD_FAILURE() << "the dialog was left open";
        dialog->done(-1);
    });
    guard.start(5000);
    const int result = show();
    EXPECT_TRUE(acted);
    return result;
}

} // namespace zentra::test
