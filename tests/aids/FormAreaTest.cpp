// SPDX-License-Identifier: Apache-2.0
#include "aids/FormArea.h"

#include "frame/CompanionEdit.h"
#include "vehicle/Regions.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// These are the eleven codes in the same order as HebeiCities(). mid(7) drops the first code and
// its comma, since "130100," is seven characters.
const QString kHebeiCodes = u"130100,130200,130300,130400,130500,130600,130700,130800,130900,131000,131100"_s;

QStringList HebeiCities() {
    // The order matches kHebeiCodes, so mid(1).join(',') lines up with kHebeiCodes.mid(7).
    return {u"石家庄市"_s, u"唐山市"_s, u"秦皇岛市"_s, u"邯郸市"_s, u"邢台市"_s, u"保定市"_s,
            u"张家口市"_s, u"承德市"_s, u"沧州市"_s,   u"廊坊市"_s, u"衡水市"_s};
}

QStringList Provinces() {
    // These are the province rows in table order. Ticking all of them one by one must roll up to
    // the whole country.
    QStringList names;
    for (const Zentra::Region& row : Zentra::RegionTable()) {
        if (Zentra::IsProvinceRow(row)) {
            // The name is a view with an explicit size, so it is converted by length rather than
            // by a terminator.
            names << QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
        }
    }
    return names;
}

Qt::CheckState StateOf(const TFormArea& form, const QString& name) {
    const QTreeWidgetItem* node = form.findNode(name);
    // EXPECT is used rather than ASSERT because gtest's ASSERT cannot return from a function that
    // returns a value. An unknown name fails the test and reads as Unchecked.
    EXPECT_NE(node, nullptr) << name.toStdString();
    return node != nullptr ? node->checkState(0) : Qt::Unchecked;
}

// Clicks the check box of a node with the mouse, as a user does: the node is
// scrolled into view first (which unfolds its province).
void Tick(TFormArea& form, const QString& name) {
    QTreeWidgetItem* node = form.findNode(name);
    // ASSERT returns from this void helper, so a missing node is never clicked.
    ASSERT_NE(node, nullptr) << name.toStdString();
    // Scrolling unfolds the parent, so visualItemRect gives a real rectangle instead of an empty
    // one.
    form.tree->scrollToItem(node);
    // The option is filled as the view would paint the item, so the style reports the true spot of
    // the check indicator.
    QStyleOptionViewItem option;
    option.initFrom(form.tree->viewport());
    option.rect = form.tree->visualItemRect(node);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = node->text(0);
    option.font = form.tree->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QRect box = form.tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, form.tree);
    // A box outside the viewport would turn the click into a miss that ticks nothing.
    ASSERT_TRUE(form.tree->viewport()->rect().contains(box.center())) << name.toStdString();
    QTest::mouseClick(form.tree->viewport(), Qt::LeftButton, {}, box.center());
}

void Show(TFormArea& form) {
    form.show();
    // Geometry and mouse clicks need the window actually exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
}

// Runs the picker for `field` like a caller does, and `whileOpen` once it is up.
int RunPicker(TCompanionEdit& field, const std::function<void(TFormArea&)>& whileOpen) {
    TFormArea form;
    // A zero-delay timer fires only once execFor's event loop is running, that is, once the picker
    // is up. form outlives that loop, so capturing it by reference holds.
    QTimer::singleShot(0, &form, [&form, whileOpen] {
        EXPECT_TRUE(form.isVisible());
        whileOpen(form);
    });
    // execFor blocks until the picker closes and returns mrOk or mrCancel.
    return form.execFor(&field);
}

TEST(AreaPickerTest, TheTreeHoldsTheProvincesAndTheirRowsSideBySide) {
    TFormArea form;
    const QTreeWidgetItem* root = form.rootNode();
    ASSERT_EQ(form.tree->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), u"全国"_s);
    // There are 31 provinces under the root. A municipality such as 北京市 has no child rows.
    ASSERT_EQ(root->childCount(), 31);
    EXPECT_EQ(root->child(0)->text(0), u"北京市"_s);
    EXPECT_EQ(root->child(0)->childCount(), 0);
    EXPECT_EQ(root->child(30)->text(0), u"新疆维吾尔自治区"_s);

    // 乌兰浩特市 is a sibling of 兴安盟, not its child; every node starts unchecked.
    const QTreeWidgetItem* league = form.findNode(u"兴安盟"_s);
    ASSERT_NE(league, nullptr);
    EXPECT_EQ(league->childCount(), 0);
    EXPECT_EQ(league->parent()->text(0), u"内蒙古自治区"_s);
    EXPECT_EQ(form.findNode(u"乌兰浩特市"_s)->parent(), league->parent());
    // Every node is visited, both to count them and to confirm that none starts ticked.
    int nodes = 0;
    for (QTreeWidgetItemIterator it(form.tree); *it != nullptr; ++it) {
        ++nodes;
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
    }
    EXPECT_EQ(nodes, 426); // the root and the 425 rows
}

TEST(AreaPickerTest, MouseTicksRebuildTheField) {
    const struct {
        const char* what;
        QStringList ticks;
        QString names;
        QString codes;
    } cases[] = {
        {"the root: the whole country, no codes", {u"全国"_s}, u"全国"_s, u""_s},
        {"a municipality has its own code", {u"北京市"_s}, u"北京市"_s, u"110000"_s},
        {"a league alone, without its cities", {u"兴安盟"_s}, u"兴安盟"_s, u"152200"_s},
        {"two cities of one province", {u"石家庄市"_s, u"唐山市"_s}, u"石家庄市,唐山市"_s, u"130100,130200"_s},
        {"all 11 cities one by one make the province", HebeiCities(), u"河北省"_s, kHebeiCodes},
        {"a city unticked from a whole province leaves the other ten",
         {u"河北省"_s, u"石家庄市"_s},
         HebeiCities().mid(1).join(u','),
         kHebeiCodes.mid(7)},
        {"a partly ticked province ticks whole", {u"石家庄市"_s, u"河北省"_s}, u"河北省"_s, kHebeiCodes},
        {"every province one by one makes the whole country", Provinces(), u"全国"_s, u""_s},
        {"ticked and unticked again: empty", {u"全国"_s, u"全国"_s}, u""_s, u""_s},
        {"the last ticked region unticked: empty", {u"北京市"_s, u"兴安盟"_s, u"北京市"_s, u"兴安盟"_s}, u""_s, u""_s},
    };
    // Each case gets a fresh form, so ticks from one case never leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormArea form;
        Show(form);
        for (const QString& name : c.ticks) {
            Tick(form, name);
        }
        EXPECT_EQ(form.txt_area->text(), c.names);
        EXPECT_EQ(form.txt_area->companion(), c.codes);
    }
}

TEST(AreaPickerTest, ATogglePassesDownAndAncestorsFollowTheirChildren) {
    TFormArea form;
    Show(form);
    const QString mongolia = u"内蒙古自治区"_s;

    Tick(form, u"兴安盟"_s);
    EXPECT_EQ(StateOf(form, u"兴安盟"_s), Qt::Checked);
    // Ticking the league does not pass down to its sibling city, while both ancestors turn
    // partial.
    EXPECT_EQ(StateOf(form, u"乌兰浩特市"_s), Qt::Unchecked);
    EXPECT_EQ(StateOf(form, mongolia), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(form, u"全国"_s), Qt::PartiallyChecked);

    // A partly checked node becomes checked, and so does everything below it.
    Tick(form, mongolia);
    const QTreeWidgetItem* province = form.findNode(mongolia);
    for (int i = 0; i < province->childCount(); ++i) {
        EXPECT_EQ(province->child(i)->checkState(0), Qt::Checked) << i;
    }
    EXPECT_EQ(StateOf(form, u"全国"_s), Qt::PartiallyChecked);

    // Ticking a partly ticked root checks every node. Unticking one city then makes its province
    // and the root partial again.
    Tick(form, u"全国"_s);
    EXPECT_EQ(StateOf(form, u"北京市"_s), Qt::Checked);
    Tick(form, u"阿尔山市"_s);
    EXPECT_EQ(StateOf(form, mongolia), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(form, u"全国"_s), Qt::PartiallyChecked);

    // The root unticked: every node below it too.
    Tick(form, u"全国"_s);
    Tick(form, u"全国"_s);
    for (QTreeWidgetItemIterator it(form.tree); *it != nullptr; ++it) {
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
    }
}

TEST(AreaPickerTest, MarkNamesTicksOnlyTheNamedNodesAndLeavesTheField) {
    TFormArea form;
    // The names carry a space, an unknown name and an empty entry. Only names that match a node
    // get ticked, and ticking them does not pass down or up.
    form.txt_area->setTexts(u"河北省, 兴安盟,不存在,,全国"_s, u"codes as handed in"_s);
    Show(form);

    EXPECT_EQ(StateOf(form, u"河北省"_s), Qt::Checked);
    EXPECT_EQ(StateOf(form, u"石家庄市"_s), Qt::Unchecked);
    EXPECT_EQ(StateOf(form, u"兴安盟"_s), Qt::Checked);
    EXPECT_EQ(StateOf(form, u"内蒙古自治区"_s), Qt::Unchecked);
    EXPECT_EQ(StateOf(form, u"全国"_s), Qt::Checked);
    EXPECT_EQ(StateOf(form, u"北京市"_s), Qt::Unchecked);

    // No toggle happened, so a mouse release in the tree rebuilds nothing.
    QTest::mouseClick(form.tree->viewport(), Qt::LeftButton, {}, form.tree->visualItemRect(form.rootNode()).center());
    QTest::mouseClick(form.tree->viewport(), Qt::RightButton, {}, QPoint(150, 300));
    EXPECT_EQ(form.txt_area->text(), u"河北省, 兴安盟,不存在,,全国"_s);
    EXPECT_EQ(form.txt_area->companion(), u"codes as handed in"_s);
}

TEST(AreaPickerTest, OpensOnTheRootReadyForTheKeyboard) {
    TCompanionEdit field;
    // The caller's field seeds the picker's selection.
    field.setTexts(u"北京市"_s, u"110000"_s);
    const int result = RunPicker(field, [](TFormArea& form) {
        const QTreeWidgetItem* root = form.rootNode();
        EXPECT_TRUE(root->isExpanded());
        for (int i = 0; i < root->childCount(); ++i) {
            EXPECT_FALSE(root->child(i)->isExpanded()) << i;
        }
        EXPECT_EQ(form.tree->currentItem(), root);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::focusWidget(), form.tree);

        // Down to 河北省, unfold it, down to 石家庄市, space: the field follows at once.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(form.tree, Qt::Key_Down);
        }
        EXPECT_EQ(form.tree->currentItem()->text(0), u"河北省"_s);
        // Right unfolds the province, and Down moves to its first city.
        QTest::keyClick(form.tree, Qt::Key_Right);
        QTest::keyClick(form.tree, Qt::Key_Down);
        QTest::keyClick(form.tree, Qt::Key_Space);
        EXPECT_EQ(StateOf(form, u"石家庄市"_s), Qt::Checked);
        // The field is rebuilt on the toggle itself, with 北京市 kept from the seed.
        EXPECT_EQ(form.txt_area->text(), u"北京市,石家庄市"_s);
        EXPECT_EQ(form.txt_area->companion(), u"110000,130100"_s);

        // Space on the partly ticked province ticks it whole.
        QTest::keyClick(form.tree, Qt::Key_Up);
        QTest::keyClick(form.tree, Qt::Key_Space);
        EXPECT_EQ(form.txt_area->text(), u"北京市,河北省"_s);
        // Return accepts the picker, which gives mrOk.
        QTest::keyClick(form.tree, Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(field.text(), u"北京市,河北省"_s);
    // The caller's codes follow the names: 北京市's code, then all eleven Hebei codes.
    EXPECT_EQ(field.companion(), u"110000,"_s + kHebeiCodes);
}

TEST(AreaPickerTest, TheCallersFieldChangesOnlyOnOk) {
    const struct {
        const char* what;
        std::function<void(TFormArea&)> act;
        int result;
        QString names;
        QString codes;
    } cases[] = {
        {"确定 at once hands the field back unchanged",
         [](TFormArea& form) {
             EXPECT_EQ(StateOf(form, u"河北省"_s), Qt::Checked);
             EXPECT_EQ(StateOf(form, u"石家庄市"_s), Qt::Unchecked);
             QTest::mouseClick(form.btn_ok, Qt::LeftButton);
         },
         mrOk, u"河北省"_s, kHebeiCodes},
        {"确定 after a tick hands back the new selection",
         [](TFormArea& form) {
             Tick(form, u"北京市"_s);
             QTest::mouseClick(form.btn_ok, Qt::LeftButton);
         },
         mrOk, u"北京市,河北省"_s, u"110000,"_s + kHebeiCodes},
        {"the close button after a tick changes nothing",
         [](TFormArea& form) {
             Tick(form, u"北京市"_s);
             QTest::mouseClick(form.Img_close, Qt::LeftButton);
         },
         mrCancel, u"河北省"_s, kHebeiCodes},
        {"Esc after a tick changes nothing",
         [](TFormArea& form) {
             Tick(form, u"全国"_s);
             QTest::keyClick(form.tree, Qt::Key_Escape);
         },
         mrCancel, u"河北省"_s, kHebeiCodes},
    };
    // Each case starts from a field holding the whole of Hebei, and only mrOk may change it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCompanionEdit field;
        field.setTexts(u"河北省"_s, kHebeiCodes);
        EXPECT_EQ(RunPicker(field, c.act), c.result);
        EXPECT_EQ(field.text(), c.names);
        EXPECT_EQ(field.companion(), c.codes);
    }
}

} // namespace
