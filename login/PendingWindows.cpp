/*
 * Builds three placeholder windows with no content: two modal frames centred on the main window,
 * with a compact caption and no minimize button, and one frameless tool window.
 */
#include "PendingWindows.h"

using namespace Qt::StringLiterals;

TFormCarType::TFormCarType(QWidget* parent) : TFormBase(parent) {
    setModal(true);
    setPlacement(Placement::CentreOnMainWindow);
    FormCreate();
    CompactCaption();
    HideMinimize();
}

TFormArea::TFormArea(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(u"地区列表"_s);
    setModal(true);
    resize(324, 456);
    setPlacement(Placement::CentreOnMainWindow);
    FormCreate();
    CompactCaption();
    HideMinimize();
}

TFormKey::TFormKey(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {}
