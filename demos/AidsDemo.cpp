// SPDX-License-Identifier: Apache-2.0
// A small window for looking at the two input aids by hand: a region field
// with "选择", which opens the region picker for it, and a plate edit that
// opens the plate keyboard below itself when it takes the focus.

#include "aids/FormArea.h"
#include "aids/FormKey.h"
#include "frame/CompanionEdit.h"
#include "frame/Platform.h"
#include "frame/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class DemoWindow : public QWidget {
public:
    DemoWindow() {
        setWindowTitle(u"aids_demo"_s);
        setGeometry(200, 320, 460, 150);
        setFont(Theme::SongFont(14));

        auto* flowLabel = new QLabel(u"期望流向"_s, this);
        flowLabel->move(10, 14);
        flow = new TCompanionEdit(this);
        flow->setGeometry(80, 10, 280, 24);
        flow->setReadOnly(true);
        auto* choose = Theme::MakeGlowButton(u"选择"_s, this);
        choose->setGeometry(370, 12, 49, 20);
        codes = new QLabel(this);
        codes->setGeometry(10, 40, 440, 24);
        connect(choose, &QPushButton::clicked, this, [this] {
            TFormArea picker(this);
            const int result = picker.execFor(flow);
            codes->setText(u"结果 %1 代码: "_s.arg(result) + flow->companion());
        });

        auto* plateLabel = new QLabel(u"车牌号码"_s, this);
        plateLabel->move(10, 84);
        plate = new QLineEdit(this);
        plate->setGeometry(80, 80, 160, 24);
        plate->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == plate && event->type() == QEvent::FocusIn && !keyboard.isVisible()) {
            keyboard.move(plate->mapToGlobal(QPoint(0, plate->height() + 4)));
            keyboard.showForm(plate);
        } else if (watched == plate && event->type() == QEvent::FocusOut) {
            keyboard.hide();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    TCompanionEdit* flow = nullptr;
    QLabel* codes = nullptr;
    QLineEdit* plate = nullptr;
    TFormKey keyboard;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupFonts();
    DemoWindow window;
    TFormBase::SetMainWindow(&window);
    window.show();
    return QApplication::exec();
}
