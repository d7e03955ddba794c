// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "editor/FormInput.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <string>

namespace zentra::test {

// `keypad`, open for `field`, lies inside the part of the editor's content
// that is seen (its scroll area's viewport when it scrolls) and covers
// neither `field` nor `next`.
inline void ExpectKeypadClear(const char* what, const TFormInput& editor, const QFrame* keypad, const QLineEdit* field,
                              const QWidget* next) {
    QApplication::processEvents();
    auto inWindow = [&](const QWidget* widget) { return QRect(widget->mapTo(&editor, QPoint(0, 0)), widget->size()); };
    const auto* scroll = editor.findChild<const QScrollArea*>(QStringLiteral("contentScroll"));
    const QRect seen =
        scroll != nullptr ? inWindow(scroll->viewport()) & inWindow(editor.pan_content) : inWindow(editor.pan_content);
    const QRect pad = inWindow(keypad);
    const std::string name = std::string(what) + " at " + std::to_string(pad.x()) + "," + std::to_string(pad.y()) +
                             " in " + std::to_string(seen.y()) + ".." + std::to_string(seen.bottom());
    ASSERT_TRUE(keypad->isVisible()) << name;
    EXPECT_EQ(editor.keyTarget(), field) << name;
    EXPECT_TRUE(seen.contains(pad)) << name;
    EXPECT_FALSE(pad.intersects(inWindow(field))) << name << " covers its field";
    EXPECT_FALSE(pad.intersects(inWindow(next))) << name << " covers the next field";
}

} // namespace zentra::test
