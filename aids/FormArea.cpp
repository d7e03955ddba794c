// SPDX-License-Identifier: Apache-2.0
#include "aids/FormArea.h"

#include "frame/CompanionEdit.h"
#include "frame/Text.h"
#include "frame/Theme.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Height of the tree at the top of the content area. The label at y 367 and the edit at y 363 sit
// just below it, so a height past 363 would cover them.
constexpr int kTreeHeight = 353;

// The tree tells the picker about a mouse release or a key press only after
// it has handled the event itself, so a toggle is complete by then.
class AreaTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // Both hooks may be left empty; the event is then handled as by a plain QTreeWidget.
    std::function<void()> afterMouseRelease;
    std::function<void()> afterKeyPress;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler runs first. A click on a check box flips the state and emits
        // dataChanged, which runs applyToggle, before the hook reads the result.
        QTreeWidget::mouseReleaseEvent(event);
        if (afterMouseRelease) {
            afterMouseRelease();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Space toggles the current item inside the base handler, so by the time the hook runs,
        // the tree already holds the new states.
        QTreeWidget::keyPressEvent(event);
        if (afterKeyPress) {
            afterKeyPress();
        }
    }
};

// The caller owns the new node until it is added to a tree or to another node.
QTreeWidgetItem* NewNode(const QString& name) {
    auto* node = new QTreeWidgetItem(QStringList{name});
    // Read-only and ticked only through the picker's own rules, never
    // through Qt's automatic tristate.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // The state is set before the node joins a model, so this write sends no dataChanged that
    // applyToggle could take for a toggle.
    node->setCheckState(0, Qt::Unchecked);
    return node;
}

} // namespace

TFormArea::TFormArea(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"地区列表"_s);
    setModal(true);
    resize(324, 456);
    setPlacement(Placement::CentreOnMainWindow);

    pan_content = Theme::MakePanel(this, Theme::kPanel);

    auto* areaTree = new AreaTree(pan_content);
    tree = areaTree;
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setFont(Theme::SongFont(12));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setStyleSheet(u"QTreeWidget { border: 1px solid #7F9DB9; background: white; }"_s);
    // This is the only top-level item ever added; rootNode() returns it, and BuildAreaTree fills
    // in below it.
    tree->addTopLevelItem(NewNode(ToQ(std::string(Zentra::kWholeCountry))));
    areaTree->afterMouseRelease = [this] { treeMouseUp(); };
    // Space toggles like a click, and the field follows at once, so that it
    // never shows one selection while "确定" would hand back another.
    areaTree->afterKeyPress = [this] { rebuildField(); };
    // Every check-state write arrives here, including the picker's own. applyToggle drops those
    // while m_settingStates is set, so only a user's toggle spreads up and down.
    connect(tree->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& index, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(Qt::CheckStateRole)) {
                    // itemFromIndex can yield null, and applyToggle returns at once for it.
                    applyToggle(tree->itemFromIndex(index));
                }
            });

    lbl_chosen = new QLabel(u"所选地区:"_s, pan_content);
    lbl_chosen->setFont(Theme::SongFont(14));
    lbl_chosen->move(8, 367);
    lbl_chosen->adjustSize();

    txt_area = new TCompanionEdit(pan_content);
    txt_area->setFont(Theme::SongFont(12));
    txt_area->setGeometry(80, 363, 227, 21);

    btn_ok = Theme::MakeGlowButton(u"确定"_s, pan_content);
    btn_ok->setGeometry(256, 392, 52, 20);
    // Return anywhere in the dialog presses it.
    btn_ok->setDefault(true);
    connect(btn_ok, &QPushButton::clicked, this, &TFormArea::okClick);

    setTabOrder(tree, txt_area);
    setTabOrder(txt_area, btn_ok);

    // This comes last because FormCreate sizes the tree and fills it, so every widget must already
    // exist.
    FormCreate();
}

TFormArea::~TFormArea() = default;

void TFormArea::FormCreate() {
    TFormBase::FormCreate();
    CompactCaption();
    HideMinimize();
    setContent(pan_content);
    setEndingButtons({btn_ok});
    // The window is not resizable: the tree spans the content area's width.
    tree->setGeometry(0, 0, Panel_main->width(), kTreeHeight);
    // The table must be loaded before the tree is built, because BuildAreaTree walks m_table.
    LoadAreaTable();
    BuildAreaTree();
}

int TFormArea::execFor(TCompanionEdit* field) {
    // The caller's field may go away while the dialog runs its own loop.
    QPointer<TCompanionEdit> caller(field);
    // With a null or vanished field, the dialog still runs on whatever txt_area held before.
    if (caller) {
        txt_area->setTexts(caller->text(), caller->companion());
    }
    const int result = exec();
    // The result is re-checked against a field destroyed during exec(), since the QPointer reads
    // null after that.
    if (result == mrOk && caller) {
        caller->setTexts(txt_area->text(), txt_area->companion());
    }
    return result;
}

void TFormArea::showEvent(QShowEvent* event) {
    // Only a show the program asks for re-marks and folds the tree. A spontaneous show from the
    // window system, such as restoring, keeps the user's ticks and view.
    if (!event->spontaneous()) {
        FormShow();
    }
    TFormBase::showEvent(event);
}

void TFormArea::FormShow() {
    MarkNames(txt_area->text());
    // Open on the whole country with the provinces listed and folded, ready
    // for the arrow keys and space.
    QTreeWidgetItem* root = rootNode();
    // Collapse comes before expanding the root, so only the province level is visible whatever was
    // open last time.
    tree->collapseAll();
    tree->expandItem(root);
    tree->setCurrentItem(root);
    tree->scrollToTop();
    tree->setFocus();
}

void TFormArea::LoadAreaTable() {
    m_table = Zentra::RegionTable();
}

void TFormArea::BuildAreaTree() {
    QTreeWidgetItem* root = rootNode();
    // The rebuild runs muted, so removing or adding nodes is never taken for a toggle.
    const QScopedValueRollback guard(m_settingStates, true);
    // The old subtree is removed and deleted, so a second call rebuilds from scratch instead of
    // appending.
    qDeleteAll(root->takeChildren());
    // province starts at the root, so a non-province row that comes before any province lands
    // directly under the root.
    QTreeWidgetItem* province = root;
    for (const Zentra::Region& row : m_table) {
        QTreeWidgetItem* node = NewNode(ToQ(std::string(row.name)));
        // For rows [A province, a1, a2, B province, b1], the result is root→A(a1, a2) and
        // root→B(b1).
        if (Zentra::IsProvinceRow(row)) {
            root->addChild(node);
            province = node;
        } else {
            province->addChild(node);
        }
    }
}

// For example, take a root with provinces P (every child checked) and Q (only q1 checked). Because
// applyToggle leaves P Checked, this yields "P,q1,". With every province checked, it yields "全国,".
QString TFormArea::CheckedNames(const QTreeWidgetItem* node) const {
    QString names;
    bool allChecked = true;
    for (int i = 0; i < node->childCount(); ++i) {
        const QTreeWidgetItem* child = node->child(i);
        if (child->checkState(0) == Qt::Checked) {
            names += child->text(0) + u',';
        } else {
            allChecked = false;
            if (child->childCount() > 0) {
                names += CheckedNames(child);
            }
        }
    }
    // A node with no children counts as all checked. This only matters for the root of an empty
    // tree, which then yields its own name.
    return allChecked ? node->text(0) + u',' : names;
}

void TFormArea::MarkNames(const QString& names) {
    // Checks are added with applyToggle muted, so the ancestors and descendants of a named node
    // keep their states.
    const QScopedValueRollback guard(m_settingStates, true);
    const std::string list = ToStd(names);
    for (std::string_view item : Zentra::SplitRegionItems(list)) {
        const QString name = ToQ(std::string(item));
        // Every node with the name is checked, not just the first; the current item ends on the
        // last match, and FormShow then moves it to the root.
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            if ((*it)->text(0) == name) {
                tree->setCurrentItem(*it);
                (*it)->setCheckState(0, Qt::Checked);
            }
        }
    }
}

void TFormArea::treeStateChange(QTreeWidgetItem*) {
    m_stateChanged = true;
}

void TFormArea::treeMouseUp() {
    rebuildField();
}

void TFormArea::rebuildField() {
    // A mouse release that only selected, or a key that toggled nothing, leaves the field as it
    // is.
    if (!m_stateChanged) {
        return;
    }
    QString names = CheckedNames(rootNode());
    if (!names.isEmpty()) {
        // This drops the trailing separator, e.g. "P,q1," becomes "P,q1".
        names.chop(1);
    }
    // The codes are derived from the joined names, so text and companion always describe the same
    // selection.
    txt_area->setTexts(names, ToQ(Zentra::RegionCodes(ToStd(names))));
    m_stateChanged = false;
}

void TFormArea::okClick() {
    done(mrOk);
}

QTreeWidgetItem* TFormArea::rootNode() const {
    return tree->topLevelItem(0);
}

// The search runs in tree order from the root and returns the first node whose text matches
// exactly.
QTreeWidgetItem* TFormArea::findNode(const QString& name) const {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->text(0) == name) {
            return *it;
        }
    }
    return nullptr;
}

void TFormArea::applyToggle(QTreeWidgetItem* node) {
    // While the guard below is set, the setNodeState writes of this call re-enter here through
    // dataChanged and return at once.
    if (m_settingStates || node == nullptr) {
        return;
    }
    // The view has already flipped the node itself: checked became
    // unchecked, anything else checked.
    const QScopedValueRollback guard(m_settingStates, true);
    treeStateChange(node);
    const Qt::CheckState state = node->checkState(0);

    // This is a stack walk instead of recursion; it visits every descendant once and hands each
    // one the toggled node's state.
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < node->childCount(); ++i) {
        pending.push_back(node->child(i));
    }
    while (!pending.empty()) {
        QTreeWidgetItem* below = pending.back();
        pending.pop_back();
        setNodeState(below, state);
        for (int i = 0; i < below->childCount(); ++i) {
            pending.push_back(below->child(i));
        }
    }

    // Each ancestor is recomputed from its direct children, nearest first. For 1 of 3 children
    // checked, it becomes PartiallyChecked; with 3 of 3, Checked; with none ticked, Unchecked.
    for (QTreeWidgetItem* above = node->parent(); above != nullptr; above = above->parent()) {
        int checked = 0;
        bool anyTicked = false;
        for (int i = 0; i < above->childCount(); ++i) {
            const Qt::CheckState childState = above->child(i)->checkState(0);
            checked += childState == Qt::Checked ? 1 : 0;
            anyTicked = anyTicked || childState != Qt::Unchecked;
        }
        // A partly checked child counts as something ticked below, so the
        // ancestors never read as empty while a region deeper down is chosen.
        setNodeState(above, checked == above->childCount() ? Qt::Checked
                            : anyTicked                    ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
    }
}

void TFormArea::setNodeState(QTreeWidgetItem* node, Qt::CheckState state) {
    // Writing only on a real change keeps unchanged nodes from setting m_stateChanged or sending
    // another dataChanged.
    if (node->checkState(0) != state) {
        node->setCheckState(0, state);
        treeStateChange(node);
    }
}
