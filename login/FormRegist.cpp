#include "FormRegist.h"

#include <QFrame>

using namespace Qt::StringLiterals;

TFormRegist::TFormRegist(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"用户注册"_s);
    setModal(true);
    resize(357, 293);
    setPlacement(Placement::CentreOnMainWindow);

    Panel1 = new QFrame(this);
    Panel1->setAutoFillBackground(true);
    QPalette background = Panel1->palette();
    background.setColor(QPalette::Window, QColor(0xD5, 0xDB, 0xCD));
    Panel1->setPalette(background);

    FormCreate();
}

TFormRegist::~TFormRegist() = default;

void TFormRegist::FormCreate() {
    TFormBase::FormCreate();
    setContent(Panel1);
    CompactCaption();
    HideMinimize();
}
