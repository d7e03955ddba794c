#pragma once

#include "frame/FormBase.h"

class QFrame;

// The sign-up window. For now only its frame: the form itself comes with
// the sign-up requests.
class TFormRegist : public TFormBase {
    Q_OBJECT
public:
    explicit TFormRegist(QWidget* parent = nullptr);
    ~TFormRegist() override;

    void FormCreate();

    QFrame* Panel1 = nullptr;
};
