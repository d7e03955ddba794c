// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Halvek {
class TFleetStore;
}

// The change-mobile dialog of the editor in edit mode: the vehicle's
// on-board mobile and a new one typed twice. It asks the service nothing;
// the new number is checked against the fleet as the client holds it, and
// the editor's own rules judge it again when the vehicle is saved.
class TFormMobile : public TFormBase {
    Q_OBJECT
public:
    // `fleet`: the vehicles whose mobiles a new one must not repeat.
    explicit TFormMobile(const Halvek::TFleetStore& fleet, QWidget* parent = nullptr);
    ~TFormMobile() override;

    // Shows `mobile` as the current number, empties both new fields and
    // shows the dialog modally. On mrOk the new number is txt_newmobile's
    // text, exactly as typed.
    int showMobile(const QString& mobile);

    // "确定": the first failed check is shown, the focus goes back to the
    // new number and the dialog stays open with the texts as typed. When
    // every check passes the dialog ends with mrOk.
    void btn_saveClick();
    // "取消" and Esc: mrCancel.
    void btn_cancelClick();

    QFrame* pan_content = nullptr;
    QLabel* lbl_mobile = nullptr;
    QLabel* lbl_newmobile = nullptr;
    QLabel* lbl_re_newmobile = nullptr;
    QLineEdit* txt_mobile = nullptr;
    QLineEdit* txt_newmobile = nullptr;
    QLineEdit* txt_re_newmobile = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    void refuse(const QString& title, const QString& text);

    const Halvek::TFleetStore& m_fleet;
};
