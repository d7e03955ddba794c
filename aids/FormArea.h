#pragma once

#include "frame/FormBase.h"

// The region picker: a check tree of the provinces and their cities and
// counties, for a vehicle's expected flow.
class TFormArea : public TFormBase {
    Q_OBJECT
public:
    explicit TFormArea(QWidget* parent = nullptr);
};
