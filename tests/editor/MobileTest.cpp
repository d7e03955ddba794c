// SPDX-License-Identifier: Apache-2.0
#include "editor/FormMobile.h"
#include "frame/FormMsg.h"
#include "service/Cars.h"
#include "tests/editor/Modal.h"
#include "tests/support/TestCore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::WhileModal;

namespace {

// A fleet in which this vehicle's own number and one other are taken.
class MobileTest : public testing::Test {
protected:
    // Each test starts from a store holding exactly two vehicles. 京A00001 owns 13800000001, the
    // number the dialog is shown for, and 京A00002 owns 13800000002, which therefore counts as
    // taken by another vehicle.
    void SetUp() override {
        core.store.reset();
        AddCar("京A00001", "13800000001");
        AddCar("京A00002", "13800000002");
    }
    // The store is emptied again afterwards so these two cars do not reach later tests that use
    // the shared core.
    void TearDown() override { core.store.reset(); }

    // Only the plate and the mobile are filled in, since those are all the dialog's checks look at
    // here. The store takes the unique_ptr by move.
    static void AddCar(const std::string& plate, const std::string& mobile) {
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number = plate;
        car->locate_number = mobile;
        core.store.insert(std::move(car));
    }

    // Shows the dialog for 13800000001, types both numbers, presses "确定",
    // then `after` runs while the dialog may still be up.
    int Change(TFormMobile& dialog, const QString& newMobile, const QString& again,
               const std::function<void()>& after = {}) {
        // The value returned is showMobile's result, the dialog's end code, which WhileModal
        // passes back once the dialog closes.
        return WhileModal(
            &dialog, [&] { return dialog.showMobile(u"13800000001"_s); },
            [&] {
                QTest::keyClicks(dialog.txt_newmobile, newMobile);
                QTest::keyClicks(dialog.txt_re_newmobile, again);
                // Focus is put on the confirmation field before the click. That lets the refusal
                // cases check that a refusal moves focus back to txt_newmobile.
                dialog.txt_re_newmobile->setFocus();
                QTest::mouseClick(dialog.btn_save, Qt::LeftButton);
                // When after is given, it runs while a refused dialog is still open. It must end
                // the dialog itself, or WhileModal's guard closes it with -1 and fails the test.
                if (after) {
                    after();
                }
            });
    }

    // Records every message box the dialog raises, with its title, text and whether it asked for
    // confirmation. Each case clears it first.
    MsgRecorder m_msgs;
};

TEST_F(MobileTest, RefusalsComeInOrderAndKeepTheDialogOpen) {
    const struct {
        const char* what;
        QString newMobile;
        QString again;
        QString title;
        QString text;
    } cases[] = {
        {"the old number, before the fleet is asked", u"13800000001"_s, u"13800000001"_s, u"错误"_s,
         u"新随车手机与原随车手机相同!"_s},
        {"another vehicle's number", u"13800000002"_s, u"13800000002"_s, u"提示"_s, u"随车手机已经添加"_s},
        {"another vehicle's number, unconfirmed", u"13800000002"_s, u""_s, u"提示"_s, u"随车手机已经添加"_s},
        {"empty", u""_s, u""_s, u"错误"_s, u"新随车手机不能为空!"_s},
        {"empty, with a confirmation", u""_s, u"13900000000"_s, u"错误"_s, u"新随车手机不能为空!"_s},
        {"a trailing space in the confirmation", u"13900000000"_s, u"13900000000 "_s, u"错误"_s,
         u"两次手机号码输入不一致!"_s},
        {"no confirmation", u"13900000000"_s, u""_s, u"错误"_s, u"两次手机号码输入不一致!"_s},
        {"ten digits", u"1390000000"_s, u"1390000000"_s, u"错误"_s, u"随车手机必须是以1开头的11位数字!"_s},
        {"not from 1", u"23900000000"_s, u"23900000000"_s, u"错误"_s, u"随车手机必须是以1开头的11位数字!"_s},
        // Compared exactly: a space makes it another number, and no mobile.
        {"a taken number with a space", u"13800000002 "_s, u"13800000002 "_s, u"错误"_s,
         u"随车手机必须是以1开头的11位数字!"_s},
    };
    // Each case builds a fresh dialog. Exactly one plain message must come up, and the dialog must
    // stay open showing the old number and both typed texts, with focus back in the new number.
    // Only the cancel click inside after ends it. The rows also fix which check wins: an empty
    // number with a confirmation reports emptiness, not a mismatch, and the old number is refused
    // before the fleet is consulted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_msgs.clear();
        TFormMobile dialog(core.store);
        const int result = Change(dialog, c.newMobile, c.again, [&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), dialog.txt_newmobile);
            EXPECT_EQ(dialog.txt_mobile->text(), u"13800000001"_s);
            EXPECT_EQ(dialog.txt_newmobile->text(), c.newMobile);
            EXPECT_EQ(dialog.txt_re_newmobile->text(), c.again);
            QTest::mouseClick(dialog.btn_cancel, Qt::LeftButton);
        });

        // The result is mrCancel, not mrOk, which proves the save click was refused rather than
        // accepted.
        EXPECT_EQ(result, mrCancel);
        ASSERT_EQ(m_msgs.calls().size(), 1u);
        EXPECT_EQ(m_msgs.calls()[0].title, c.title);
        EXPECT_EQ(m_msgs.calls()[0].text, c.text);
        EXPECT_FALSE(m_msgs.calls()[0].confirm);
    }
}

TEST_F(MobileTest, ANewNumberTypedTwiceIsTaken) {
    const struct {
        const char* what;
        QString newMobile;
    } cases[] = {
        {"a free number", u"13900000000"_s},
    };
    // A free number typed identically twice ends the dialog with mrOk and raises no message. The
    // new-number field still holds what was typed, for the caller to read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_msgs.clear();
        TFormMobile dialog(core.store);
        EXPECT_EQ(Change(dialog, c.newMobile, c.newMobile), mrOk);
        EXPECT_TRUE(m_msgs.calls().empty());
        EXPECT_EQ(dialog.txt_newmobile->text(), c.newMobile);
    }

    // Without any fleet loaded nothing is taken; Return in the confirmation
    // presses "确定".
    core.store.reset();
    TFormMobile dialog(core.store);
    EXPECT_EQ(WhileModal(
                  &dialog, [&] { return dialog.showMobile(u"13800000001"_s); },
                  [&] {
                      EXPECT_EQ(dialog.focusWidget(), dialog.txt_newmobile);
                      QTest::keyClicks(dialog.txt_newmobile, u"13800000002"_s);
                      // Tab moves focus from the new number to the confirmation, and the next keys
                      // go to whatever focusWidget reports. Return there ends the dialog with
                      // mrOk.
                      QTest::keyClick(dialog.txt_newmobile, Qt::Key_Tab);
                      QTest::keyClicks(dialog.focusWidget(), u"13800000002"_s);
                      QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
                  }),
              mrOk);
    EXPECT_EQ(dialog.txt_newmobile->text(), u"13800000002"_s);
}

TEST_F(MobileTest, CancelEscAndTheCloseButtonEndWithCancel) {
    const struct {
        const char* what;
        std::function<void(TFormMobile&)> giveUp;
    } ways[] = {
        {"取消", [](TFormMobile& d) { QTest::mouseClick(d.btn_cancel, Qt::LeftButton); }},
        {"Esc", [](TFormMobile& d) { QTest::keyClick(d.txt_re_newmobile, Qt::Key_Escape); }},
        {"the caption's close button", [](TFormMobile& d) { QTest::mouseClick(d.Img_close, Qt::LeftButton); }},
    };
    // Both fields hold a valid free number before each way of giving up is tried. Every way must
    // still end with mrCancel and raise no message.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TFormMobile dialog(core.store);
        EXPECT_EQ(WhileModal(
                      &dialog, [&] { return dialog.showMobile(u"13800000001"_s); },
                      [&] {
                          dialog.txt_newmobile->setText(u"13900000000"_s);
                          dialog.txt_re_newmobile->setText(u"13900000000"_s);
                          way.giveUp(dialog);
                      }),
                  mrCancel);
        EXPECT_TRUE(m_msgs.calls().empty());
    }
}

} // namespace
