#include "aids/FormKey.h"

TFormKey::TFormKey(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {}
