// SPDX-License-Identifier: Apache-2.0
#include "frame/HoverImage.h"

#include <QMouseEvent>

THoverImage::THoverImage(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    // Moves must arrive without a button held too: they switch the picture.
    setMouseTracking(true);
}

void THoverImage::setPicture(const QPixmap& picture) {
    setPixmap(picture);
}

// Our notification comes before the toolkit's own handling of the event.
void THoverImage::enterEvent(QEnterEvent* event) {
    emit OnMouseEnter();
    QLabel::enterEvent(event);
}

void THoverImage::leaveEvent(QEvent* event) {
    emit OnMouseLeave();
    QLabel::leaveEvent(event);
}

void THoverImage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit mousePressed(event->button());
}

void THoverImage::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved();
}

void THoverImage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit mouseReleased(event->button());
}
