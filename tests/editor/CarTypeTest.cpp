// SPDX-License-Identifier: Apache-2.0
#include "editor/FormCarType.h"
#include "frame/Text.h"
#include "tests/editor/Modal.h"
#include "vehicle/Catalogue.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zentra::test::WhileModal;

namespace {

// Walks the groups of `CM` in order and each group's boxes in order, so the list comes out group
// by group; it is empty when no box is ticked.
QStringList Ticked(const TFormCarType& picker) {
    QStringList codes;
    for (const auto& group : picker.CM) {
        for (const QCheckBox* box : group) {
            if (box->isChecked()) {
                codes.append(box->objectName());
            }
        }
    }
    return codes;
}

// A click on the tick mark itself, as short captions leave the box narrow.
void Click(QCheckBox* box) {
    ASSERT_NE(box, nullptr);
    // The ASSERT_NE only returns from this helper, so on a null box the calling test goes on and
    // fails at its own checks.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Shows the picker with `preset`, notes what it ticked and presses "确定".
int ShowAndConfirm(TFormCarType& picker, const TCarType& preset, QStringList* ticked) {
    // `ticked` is read before 确定 is pressed, so it shows the ticks that come from `preset`, with
    // no clicks of its own.
    return WhileModal(
        &picker, [&] { return picker.showCarType(preset); },
        [&] {
            *ticked = Ticked(picker);
            QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
        });
}

TEST(CarTypeTest, LoadedCodesTickTheirBoxesAndComeBackUnchanged) {
    // `codes` holds one slot per group, four slots in all. Unknown codes, codes in another group's
    // slot, or codes in a different case leave that slot empty. For "an unknown code", CM2_77 is
    // dropped, which gives "CM1_02,,,CM4_99". Any entry count other than four ticks nothing and
    // comes back as ",,,".
    const struct {
        const char* what;
        QString codes;
        QStringList ticked;
        QString names;
        QString codesBack;
    } cases[] = {
        {"three groups, the third empty",
         u"CM1_02,CM2_04,,CM4_01"_s,
         {u"CM1_02"_s, u"CM2_04"_s, u"CM4_01"_s},
         u"半挂一拖三,厢式,中国重汽"_s,
         u"CM1_02,CM2_04,,CM4_01"_s},
        {"a new vehicle", u""_s, {}, u""_s, u",,,"_s},
        {"nothing chosen", u",,,"_s, {}, u""_s, u",,,"_s},
        {"an unknown code",
         u"CM1_02,CM2_77,,CM4_99"_s,
         {u"CM1_02"_s, u"CM4_99"_s},
         u"半挂一拖三,其他品牌"_s,
         u"CM1_02,,,CM4_99"_s},
        {"codes in the wrong groups", u"CM2_04,CM1_02,,"_s, {}, u""_s, u",,,"_s},
        {"codes differ in case", u"cm1_02,CM2_04,,"_s, {u"CM2_04"_s}, u"厢式"_s, u",CM2_04,,"_s},
        {"three entries", u"CM1_02,CM2_04,CM3_01"_s, {}, u""_s, u",,,"_s},
        {"five entries", u"CM1_02,CM2_04,,CM4_01,"_s, {}, u""_s, u",,,"_s},
        {"the second maker column",
         u"CM1_99,CM2_99,CM3_99,CM4_22"_s,
         {u"CM1_99"_s, u"CM2_99"_s, u"CM3_99"_s, u"CM4_22"_s},
         u"其他,其他,其他,法国雷诺"_s,
         u"CM1_99,CM2_99,CM3_99,CM4_22"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new picker for each case, because a shared one keeps its earlier ticks when it is
        // shown again.
        TFormCarType picker; // fresh, as the editor makes it
        QStringList ticked;

        // The preset's names are never shown: `chosen.names` is built only from the ticked boxes,
        // so "(ignored)" never shows up in it.
        EXPECT_EQ(ShowAndConfirm(picker, TCarType{u"(ignored)"_s, c.codes}, &ticked), mrOk);

        EXPECT_EQ(ticked, c.ticked);
        const TCarType chosen = picker.getCarType();
        EXPECT_EQ(chosen.names, c.names);
        EXPECT_EQ(chosen.codes, c.codesBack);
    }
}

// Ticking a box in a group unticks the box ticked before it. CM4_01 and CM4_99 sit in different
// maker columns but belong to the same group, so CM4_99 replaces CM4_01.
TEST(CarTypeTest, EachGroupHoldsOneChoiceAtMost) {
    TFormCarType picker;
    picker.show();
    auto click = [&](const QString& code) { Click(picker.box(code)); };
    auto press = [&](const QString& code) {
        picker.box(code)->setFocus();
        QTest::keyClick(picker.box(code), Qt::Key_Space);
    };

    click(u"CM1_01"_s);
    click(u"CM2_01"_s);
    click(u"CM4_01"_s);
    press(u"CM4_99"_s); // the space bar is a click too, across the two maker columns
    click(u"CM1_05"_s);
    EXPECT_EQ(Ticked(picker), (QStringList{u"CM1_05"_s, u"CM2_01"_s, u"CM4_99"_s}));

    // A click on a ticked box empties its group and leaves the others alone.
    click(u"CM1_05"_s);
    press(u"CM4_99"_s);
    EXPECT_EQ(Ticked(picker), QStringList{u"CM2_01"_s});
    // A group with no tick still keeps its slot. With only group 2 ticked, the codes are
    // ",CM2_01,,".
    EXPECT_EQ(picker.getCarType().codes, u",CM2_01,,"_s);
    EXPECT_EQ(picker.getCarType().names, u"普通"_s);
}

TEST(CarTypeTest, TheSharedPickerKeepsItsTicksBetweenShowings) {
    TFormCarType shared;
    QStringList ticked;
    // The picker is cancelled here, yet the two ticks stay on the shared object for the next
    // showing.
    WhileModal(
        &shared, [&] { return shared.showCarType(TCarType{}); },
        [&] {
            Click(shared.box(u"CM1_03"_s));
            Click(shared.box(u"CM3_16"_s));
            QTest::mouseClick(shared.btn_cancel, Qt::LeftButton);
        });

    // The search hands over no codes: the last ticks stay, even after "放弃".
    EXPECT_EQ(ShowAndConfirm(shared, TCarType{u"半挂一拖三"_s, u""_s}, &ticked), mrOk);
    EXPECT_EQ(ticked, (QStringList{u"CM1_03"_s, u"CM3_16"_s}));
    EXPECT_EQ(shared.getCarType().codes, u"CM1_03,,CM3_16,"_s);

    // Four codes are a whole model: they replace the ticks, one per group.
    EXPECT_EQ(ShowAndConfirm(shared, TCarType{{}, u"CM1_01,CM2_02,,"_s}, &ticked), mrOk);
    EXPECT_EQ(ticked, (QStringList{u"CM1_01"_s, u"CM2_02"_s}));
}

TEST(CarTypeTest, TheKeyboardWalksTheBoxesInCatalogueOrder) {
    TFormCarType picker;
    QStringList path;
    // `path` gets 88 entries from the loop and one more after it, while `expected` has one per
    // catalogue entry plus three. The two lists can only match if the catalogue has 86 entries and
    // Tab wraps from 放弃 to the first box.
    const int result = WhileModal(
        &picker, [&] { return picker.showCarType(TCarType{}); },
        [&] {
            // From the first box of group 1 through every box, then the
            // buttons, and round to the start.
            for (int step = 0; step < 88; ++step) {
                QWidget* focus = picker.focusWidget();
                path.append(focus == picker.btn_OK       ? u"确定"_s
                            : focus == picker.btn_cancel ? u"放弃"_s
                                                         : focus->objectName());
                QTest::keyClick(focus, Qt::Key_Tab);
            }
            path.append(picker.focusWidget()->objectName());
            // Space ticks CM1_01 and Tab moves to the next box. Return on that box then accepts
            // the picker without ticking it, so the codes end as "CM1_01,,,".
            QTest::keyClick(picker.focusWidget(), Qt::Key_Space);
            QTest::keyClick(picker.focusWidget(), Qt::Key_Tab);
            QTest::keyClick(picker.focusWidget(), Qt::Key_Return); // pressed on a tick box
        });

    QStringList expected;
    for (const Zentra::ModelEntry& entry : Zentra::ModelEntries()) {
        expected.append(ToQ(entry.code));
    }
    expected << u"确定"_s << u"放弃"_s << u"CM1_01"_s;
    EXPECT_EQ(path, expected);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(picker.getCarType().codes, u"CM1_01,,,"_s);
}

// Each way of giving up comes after CM2_05 has been ticked. This shows the result is mrCancel even
// when the ticks have changed.
TEST(CarTypeTest, GivingUpEndsWithCancel) {
    const struct {
        const char* what;
        std::function<void(TFormCarType&)> giveUp;
    } ways[] = {
        {"放弃", [](TFormCarType& p) { QTest::mouseClick(p.btn_cancel, Qt::LeftButton); }},
        {"Return on a focused 放弃",
         [](TFormCarType& p) {
             p.btn_cancel->setFocus();
             QTest::keyClick(p.btn_cancel, Qt::Key_Return);
         }},
        {"Esc", [](TFormCarType& p) { QTest::keyClick(p.focusWidget(), Qt::Key_Escape); }},
        {"the caption's close button", [](TFormCarType& p) { QTest::mouseClick(p.Img_close, Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // A new picker for each way, so no tick or result carries over from the way before it.
        TFormCarType picker;
        EXPECT_EQ(WhileModal(
                      &picker, [&] { return picker.showCarType(TCarType{}); },
                      [&] {
                          Click(picker.box(u"CM2_05"_s));
                          way.giveUp(picker);
                      }),
                  mrCancel);
    }
}

} // namespace
