#include "aids/FormArea.h"

using namespace Qt::StringLiterals;

TFormArea::TFormArea(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"地区列表"_s);
    setModal(true);
    resize(324, 456);
    setPlacement(Placement::CentreOnMainWindow);
    FormCreate();
    CompactCaption();
    HideMinimize();
}
