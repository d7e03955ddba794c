#pragma once

#include "FormBase.h"

#include <QWidget>

// Long-lived windows whose own folders have not delivered them yet. Each is
// an empty window under its final class name and caption, created at start
// like the real one, so the real one can replace it without other changes.

class TFormCarType : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCarType(QWidget* parent = nullptr);
};

class TFormArea : public TFormBase {
    Q_OBJECT
public:
    explicit TFormArea(QWidget* parent = nullptr);
};

// The plate keyboard floats without the frame.
class TFormKey : public QWidget {
    Q_OBJECT
public:
    explicit TFormKey(QWidget* parent = nullptr);
};
