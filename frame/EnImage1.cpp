#include "frame/EnImage1.h"

#include <QMouseEvent>

EnImage1::EnImage1(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    // Moves must arrive without a button held too: they switch the picture.
    setMouseTracking(true);
}

void EnImage1::setPicture(const QPixmap& picture) {
    setPixmap(picture);
}

// Our notification comes before the toolkit's own handling of the event.
void EnImage1::enterEvent(QEnterEvent* event) {
    emit OnMouseEnter();
    QLabel::enterEvent(event);
}

void EnImage1::leaveEvent(QEvent* event) {
    emit OnMouseLeave();
    QLabel::leaveEvent(event);
}

void EnImage1::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit mousePressed(event->button());
}

void EnImage1::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved();
}

void EnImage1::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit mouseReleased(event->button());
}
