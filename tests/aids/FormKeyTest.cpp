// SPDX-License-Identifier: Apache-2.0
#include "aids/FormKey.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Counts the focus losses of one widget.
class FocusOutCounter : public QObject {
public:
    int count = 0;

protected:
    // Returning false lets every event reach the edit; the filter only counts focus losses.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            ++count;
        }
        return false;
    }
};

// A window with an edit that has the focus, and the keyboard open for it
// below the window, as the fleet search opens it.
class PlateKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->setGeometry(100, 100, 300, 80);
        edit = new QLineEdit(host.get());
        edit->setGeometry(10, 10, 200, 24);
        host->show();
        // The host must be active before setFocus can give the edit the keyboard focus.
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        edit->setFocus();
        keyboard = std::make_unique<TFormKey>();
        keyboard->move(110, 200);
        // showForm makes the edit the keyboard's target.
        keyboard->showForm(edit);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(keyboard.get()));
        // Showing the keyboard leaves (or hands back) the activation to the
        // window of the edit.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        ASSERT_EQ(QApplication::focusWidget(), edit);
    }

    void click(const QString& caption) {
        // ASSERT returns from click, so a missing key caption fails without dereferencing a null
        // label.
        QLabel* key = keyboard->key(caption);
        ASSERT_NE(key, nullptr) << caption.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
    }

    std::unique_ptr<QWidget> host;
    QLineEdit* edit = nullptr;
    std::unique_ptr<TFormKey> keyboard;
};

TEST_F(PlateKeyboard, KeysTypeAtTheEndOfTheTarget) {
    const struct {
        const char* what;
        QString before;
        QStringList keys;
        QString after;
    } cases[] = {
        {"a whole plate", u""_s, {u"京"_s, u"A"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}, u"京A12345"_s},
        {"退格 on an empty target", u""_s, {u"退格"_s}, u""_s},
        {"退格 takes a province character whole", u"京A1渝"_s, {u"退格"_s}, u"京A1"_s},
        {"退格 twice", u"挂Z9"_s, {u"退格"_s, u"退格"_s}, u"挂"_s},
        {"退格 takes a character outside the BMP whole", u"京A😀"_s, {u"退格"_s}, u"京A"_s},
        {"清除 on an empty target", u""_s, {u"清除"_s}, u""_s},
        {"清除, then typing", u"京A1"_s, {u"清除"_s, u"挂"_s, u"0"_s}, u"挂0"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own text. Keys always act on the end, so the caret position
        // left by setText does not matter.
        edit->setText(c.before);
        for (const QString& key : c.keys) {
            click(key);
        }
        EXPECT_EQ(edit->text(), c.after);
    }
}

TEST_F(PlateKeyboard, ASelectionOrCaretElsewhereStillAppendsAtTheEnd) {
    edit->setText(u"京A123"_s);
    // The selection covers "A1", yet a key appends rather than replacing it.
    edit->setSelection(1, 2); // "A1"
    click(u"4"_s);
    EXPECT_EQ(edit->text(), u"京A1234"_s);
    // With the caret at the start, the key still goes to the end.
    edit->setCursorPosition(0);
    click(u"苏"_s);
    EXPECT_EQ(edit->text(), u"京A1234苏"_s);
}

TEST_F(PlateKeyboard, TheTargetKeepsTheFocusWhileKeysAreClicked) {
    // What keeps a click from activating the keyboard under a window manager;
    // the offscreen platform of the tests does not act on these.
    EXPECT_TRUE(keyboard->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(keyboard->testAttribute(Qt::WA_ShowWithoutActivating));
    FocusOutCounter focusOuts;
    edit->installEventFilter(&focusOuts);

    for (const QString& key : {u"粤"_s, u"B"_s, u"退格"_s, u"8"_s, u"清除"_s, u"新"_s}) {
        click(key);
        // Pending events are delivered so that any focus or activation change a click caused shows
        // up before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), host.get()) << key.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), edit) << key.toStdString();
    }
    // Not one focus loss happened across all six clicks.
    EXPECT_EQ(focusOuts.count, 0);
    // The trace runs "粤", then "粤B", then 退格 gives "粤", then "粤8", then 清除 gives "", then "新".
    EXPECT_EQ(edit->text(), u"新"_s);

    click(u"关闭"_s);
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // Hiding the keyboard does not drop its target.
    EXPECT_EQ(keyboard->target(), edit); // remembered while hidden
    edit->removeEventFilter(&focusOuts);
}

TEST_F(PlateKeyboard, KeysStandInTheirBlocks) {
    const struct {
        QString caption;
        QRect geometry;
    } cases[] = {
        {u"京"_s, {8, 8, 24, 24}},      {u"晋"_s, {153, 8, 24, 24}},     {u"黔"_s, {95, 95, 24, 24}},
        {u"挂"_s, {153, 153, 24, 24}},  {u"A"_s, {208, 8, 24, 24}},      {u"G"_s, {382, 8, 24, 24}},
        {u"Z"_s, {324, 95, 24, 24}},    {u"1"_s, {208, 124, 24, 24}},    {u"0"_s, {324, 153, 24, 24}},
        {u"退格"_s, {353, 95, 53, 24}}, {u"清除"_s, {353, 124, 53, 24}}, {u"关闭"_s, {353, 153, 53, 24}},
    };
    // The keyboard is 412×187. Character keys are 24×24 and the three action keys are 53 wide, all
    // placed at fixed positions.
    EXPECT_EQ(keyboard->size(), QSize(412, 187));
    for (const auto& c : cases) {
        const QLabel* key = keyboard->key(c.caption);
        ASSERT_NE(key, nullptr) << c.caption.toStdString();
        EXPECT_EQ(key->geometry(), c.geometry) << c.caption.toStdString();
    }
}

TEST_F(PlateKeyboard, WithoutATargetKeysDoNothing) {
    // Deleting the edit must leave the keyboard with a null target and keys that do nothing.
    delete edit; // the target's window closed while the keyboard stayed up
    edit = nullptr;
    for (const QString& key : {u"京"_s, u"退格"_s, u"清除"_s}) {
        click(key);
    }
    EXPECT_EQ(keyboard->target(), nullptr);
    EXPECT_TRUE(keyboard->isVisible());

    // A keyboard that has never been given a target must also ignore its keys.
    TFormKey fresh;
    fresh.show();
    QTest::mouseClick(fresh.key(u"A"_s), Qt::LeftButton);
    // key_back is reached through the member directly rather than by its caption.
    QTest::mouseClick(fresh.key_back, Qt::LeftButton);
    EXPECT_EQ(fresh.target(), nullptr);
}

} // namespace
