// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"
#include "service/Cars.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TCompanionEdit;
class TInputKeypads;
class TValueMenu;

namespace Halvek {
class TFleetOperations;
}

// The vehicle editor: one vehicle added (kModeAdd), changed (kModeEdit) or
// looked at (kModeView). The fleet window makes a fresh one for every use,
// owns it (so it stays above the fleet window) and connects saved() to its
// row refresh. Modeless; it destroys itself when it closes. Every editor
// holds its own mode, companion values and keypad target, so several can be
// open at once.
//
// Two keypads are built in (TInputKeypads): pan_code for the plate and
// pan_num for whichever of width, height and volume has the focus, each
// placed where it covers neither that field nor the next one.
class TFormInput : public TFormBase {
    Q_OBJECT
public:
    // `fleet`: what a save goes through and what the rules check against.
    explicit TFormInput(const Halvek::TFleetOperations& fleet, QWidget* parent = nullptr);
    ~TFormInput() override;

    // The one entry point: title in the caption bar, the mode, the vehicle's
    // texts (none in new mode; the record itself is only read), then shown
    // modeless with the focus in the first field that can be typed into.
    void showInput(const QString& title, int mode, const Halvek::TCar* car);
    void setMode(int mode);
    void loadCar(const Halvek::TCar* car);
    // The rules a vehicle must pass before it is sent, in their order; the
    // first that fails is shown under "提示" and gets the focus.
    bool checkInput();

    int mode() const { return m_mode; }
    // The plate the editor was opened with (empty for a new vehicle): the
    // vehicle the save replaces, and never a duplicate of itself.
    QString loadedPlate() const;
    // The field the open keypad types into.
    QLineEdit* keyTarget() const;

    void btn_saveClick();
    void btn_cancelClick();
    void btn_checkClick();
    void btn_flow_chooseClick();
    void btn_flow_delClick();
    void btn_mobileClick();
    void btn_modelClick();
    void btn_lengthClick();
    void btn_tonnageClick();
    void MenuLengthClick(QAction* item);
    void MenuTonnageClick(QAction* item);

    // Keypads: opened by the focus entering a field or a click in it, hidden
    // when the focus leaves; read-only fields open none.
    void txt_codeEnter();
    void txt_codeExit();
    void txt_widthEnter(QLineEdit* field);
    void txt_widthExit();
    // The key with this caption on a keypad, or null.
    QLabel* codeKey(const QString& caption) const;
    QLabel* numKey(const QString& caption) const;

    QFrame* pan_content = nullptr;
    QLineEdit* txt_mobile = nullptr;
    QPushButton* btn_mobile = nullptr;
    TCompanionEdit* txt_code = nullptr; // companion: the loaded plate
    QLabel* lbl_local = nullptr;
    TCompanionEdit* txt_local = nullptr; // companion: the located time
    QLineEdit* txt_driver = nullptr;
    QRadioButton* rb_m = nullptr;
    QRadioButton* rb_f = nullptr;
    QLineEdit* txt_driverCode = nullptr;
    TCompanionEdit* txt_flow = nullptr; // companion: the region codes
    QPushButton* btn_flow_choose = nullptr;
    QPushButton* btn_flow_del = nullptr;
    TCompanionEdit* txt_model = nullptr; // companion: the four model codes
    QPushButton* btn_model = nullptr;
    QLineEdit* txt_length = nullptr;
    QLabel* lbl_lengthUnit = nullptr;
    QPushButton* btn_length = nullptr;
    QLineEdit* txt_width = nullptr;
    QLineEdit* txt_height = nullptr;
    QLineEdit* txt_tonnage = nullptr;
    QLabel* lbl_tonnageUnit = nullptr;
    QPushButton* btn_tonnage = nullptr;
    QLineEdit* txt_volume = nullptr;
    QPlainTextEdit* txt_memo = nullptr;
    QLineEdit* txt_local_status = nullptr; // never shown; carried into the saved record
    QPushButton* btn_check = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;
    TValueMenu* MenuLength = nullptr;
    TValueMenu* MenuTonnage = nullptr;
    QFrame* pan_code = nullptr;
    QFrame* pan_num = nullptr;

signals:
    // After a successful save: `plate` is the grid row to rewrite, empty when
    // the vehicle is new to the list (a row goes on top); `car` is the record
    // the fleet list now owns.
    void saved(const QString& plate, const Halvek::TCar& car);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void buildKeypads();
    void setTabStops();
    void setReadOnly(QWidget* field, bool readOnly);
    // Widens `field` to end where `until` ends (the hidden button beside it).
    static void widenInto(QWidget* field, const QWidget* until);
    bool refuse(const QString& text, QWidget* field);
    QWidget* firstStop() const;
    std::unique_ptr<Halvek::TCar> carFromFields() const;

    const Halvek::TFleetOperations& m_fleet;
    int m_mode = 0;
    TInputKeypads* m_keypads = nullptr;
    // The memo as loaded and as its box showed it then.
    std::string m_loadedMemo;
    QString m_shownMemo;
};
