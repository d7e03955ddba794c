// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLabel>

// A picture that also tells when the pointer enters and leaves it; the caption
// buttons use it to fall back to their normal picture.
class THoverImage : public QLabel {
    Q_OBJECT
public:
    explicit THoverImage(QWidget* parent = nullptr);

    // Shows picture scaled to the control's size.
    void setPicture(const QPixmap& picture);

signals:
    void OnMouseEnter();
    void OnMouseLeave();
    void mousePressed(Qt::MouseButton button);
    void mouseMoved();
    void mouseReleased(Qt::MouseButton button);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
