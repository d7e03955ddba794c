#include "login/FormRegist.h"

#include "frame/Theme.h"

#include <QFrame>

using namespace Qt::StringLiterals;

TFormRegist::TFormRegist(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"用户注册"_s);
    setModal(true);
    resize(357, 293);
    setPlacement(Placement::CentreOnMainWindow);

    Panel1 = Theme::MakePanel(this, Theme::kPanel);

    FormCreate();
}

TFormRegist::~TFormRegist() = default;

void TFormRegist::FormCreate() {
    TFormBase::FormCreate();
    setContent(Panel1);
    CompactCaption();
    HideMinimize();
}
