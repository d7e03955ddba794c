#pragma once

#include <QWidget>

// The floating plate keyboard of the fleet search. It has no frame of its own.
class TFormKey : public QWidget {
    Q_OBJECT
public:
    explicit TFormKey(QWidget* parent = nullptr);
};
