#pragma once

#include "frame/FormBase.h"

// The model picker: one model choice in each of the four catalogue groups.
// Created once at start for the fleet search, and per use by the editor.
class TFormCarType : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCarType(QWidget* parent = nullptr);
};
