// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"

#include <QString>

#include <array>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// A model choice as it travels into and out of the picker: the names shown
// for it and the codes stored for it, each joined with ",". `codes` always
// has four entries, one per catalogue group, an unchosen group empty.
struct TCarType {
    QString names;
    QString codes;
};

// The model picker: at most one model in each of the four catalogue groups.
// The instance created at start serves the fleet search and keeps its ticks
// from one showing to the next; the editor makes a fresh one per use.
class TFormCarType : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCarType(QWidget* parent = nullptr);
    ~TFormCarType() override;

    // Ticks the boxes of carType.codes when it has exactly four entries (a
    // preset with any other count leaves the ticks as they are), shows the
    // picker modally and returns the modal result: mrOk for "确定".
    int showCarType(const TCarType& carType);
    // The ticked boxes: their names, groups 1 to 4, without empty groups,
    // and the four group codes.
    TCarType getCarType() const;

    // One choice per group: a box ticked by a click unticks the others of
    // its group. A click on a ticked box leaves the group empty.
    void modelBoxClick(std::size_t group, QCheckBox* box);
    void btn_OKClick();
    void btn_cancelClick();

    // The tick box of a catalogue code (its object name is the code), or
    // nullptr for a code the catalogue does not have.
    QCheckBox* box(const QString& code) const;

    QFrame* pan_content = nullptr;
    // The group headings, and the red marks of the required groups (null
    // beside the others).
    std::array<QLabel*, 4> headings{};
    std::array<QLabel*, 4> marks{};
    // The tick boxes of each group, in catalogue order.
    std::array<std::vector<QCheckBox*>, 4> CM;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
};
