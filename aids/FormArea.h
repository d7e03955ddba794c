// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "vehicle/Regions.h"

#include <QString>

#include <span>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCompanionEdit;

// The region picker: a check tree of the whole country, its provinces and
// under each province its prefecture-level units and county-level cities,
// for a vehicle's expected flow. While the user ticks regions, txt_area
// holds the chosen names as its text and their codes as its companion value.
//
// A caller hands its own field over with execFor(), or does the same by
// hand: set txt_area's texts, exec(), and take them back on mrOk only.
class TFormArea : public TFormBase {
    Q_OBJECT
public:
    explicit TFormArea(QWidget* parent = nullptr);
    ~TFormArea() override;

    // Shows the picker modally for `field`: its names and codes go in, and
    // come back from txt_area only when the user pressed "确定" (mrOk). On
    // mrCancel (Esc, the close button) the field is left as it was. Returns
    // the modal result.
    int execFor(TCompanionEdit* field);

    void FormCreate();
    // Ticks the regions named in txt_area; runs when the window is shown.
    void FormShow();
    void LoadAreaTable();
    // Adds the table's rows under the root: the provinces, and below each
    // province all its rows side by side, in table order.
    void BuildAreaTree();
    // The selection below `node` as names, each followed by ",": a node whose
    // children are all checked stands for itself, otherwise its checked
    // children and what is checked further down.
    QString CheckedNames(const QTreeWidgetItem* node) const;
    // Checks (and selects) every node named in `names`, joined with ",".
    // Only those nodes change, and the field is not rebuilt for it.
    void MarkNames(const QString& names);
    // A node's check state changed by the user's toggle.
    void treeStateChange(QTreeWidgetItem* node);
    // Any mouse release in the tree: rebuilds txt_area after a toggle.
    void treeMouseUp();
    void okClick();

    // The root "全国", and the node with exactly this name (or null).
    QTreeWidgetItem* rootNode() const;
    QTreeWidgetItem* findNode(const QString& name) const;

    QFrame* pan_content = nullptr;
    QTreeWidget* tree = nullptr;
    TCompanionEdit* txt_area = nullptr;
    QLabel* lbl_chosen = nullptr;
    QPushButton* btn_ok = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The toggle rules: the node's new state goes down to all its
    // descendants, and every ancestor follows its children.
    void applyToggle(QTreeWidgetItem* node);
    void setNodeState(QTreeWidgetItem* node, Qt::CheckState state);
    // Writes the selection into txt_area when a toggle has happened since
    // the last time.
    void rebuildField();

    std::span<const Zentra::Region> m_table;
    // Set by every toggle, cleared once txt_area shows it. Each picker keeps
    // its own, so one window's toggle never rebuilds another's field.
    bool m_stateChanged = false;
    // Set while the picker changes check states itself, so that those
    // changes are not taken for the user's toggles.
    bool m_settingStates = false;
};
