#include "editor/FormCarType.h"

using namespace Qt::StringLiterals;

TFormCarType::TFormCarType(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"车型录入"_s);
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);
    FormCreate();
    CompactCaption();
    HideMinimize();
}
