// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLineEdit>
#include <QString>

// An edit box that carries a second, invisible text beside the one it shows:
// region codes beside region names, model codes beside model names, the
// loaded plate, the located time beside the location. Pickers hand both back
// through it, so the two never travel apart.
class TCompanionEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCompanionEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    const QString& companion() const { return m_companion; }
    void setCompanion(const QString& value) { m_companion = value; }

    // Both texts at once, as a picker hands them back.
    void setTexts(const QString& text, const QString& value) {
        m_companion = value;
        setText(text);
    }

private:
    QString m_companion;
};
