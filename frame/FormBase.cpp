// SPDX-License-Identifier: Apache-2.0
#include "frame/FormBase.h"

#include "frame/Jpeg.h"
#include "frame/RequestRunner.h"
#include "frame/Theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCaptionHeight = 39;
constexpr int kCompactCaptionHeight = 29;
constexpr int kStrip = 7;
QPointer<QWidget>& MainWindowPointer() {
    static QPointer<QWidget> window;
    return window;
}

QPixmap Picture(const QString& name) {
    return QPixmap::fromImage(LoadJpegResource(name));
}

} // namespace

TFormBase::TFormBase(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(441, 622);

    Panel_top = Theme::MakePanel(this, Theme::kCaption);
    Panel_left = Theme::MakePanel(this, Theme::kStrip);
    Panel_right = Theme::MakePanel(this, Theme::kStrip);
    Panel_bottom = Theme::MakePanel(this, Theme::kStrip);
    Panel_main = Theme::MakePanel(this, Theme::kContent);
    auto* mainLayout = new QVBoxLayout(Panel_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    Img_normal = Picture(u"min_normal"_s);
    Img_move = Picture(u"min_move"_s);
    Img_down = Picture(u"min_down"_s);
    Imgc_normal = Picture(u"close_normal"_s);
    Imgc_move = Picture(u"close_move"_s);
    Imgc_down = Picture(u"close_down"_s);

    Label_title = new QLabel(Panel_top);
    Label_title->setTextFormat(Qt::PlainText);
    Label_title->setFont(Theme::SongFont(14, true));
    QPalette titlePalette = Label_title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    Label_title->setPalette(titlePalette);
    Label_title->move(31, 14);
    // A press on the title drags the window like a press on the bar itself.
    Label_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    Img_min = new THoverImage(Panel_top);
    Img_min->setGeometry(384, 8, 23, 24);
    Img_min->setPicture(Img_normal);
    Img_close = new THoverImage(Panel_top);
    Img_close->setGeometry(408, 8, 23, 24);
    Img_close->setPicture(Imgc_normal);

    Img_title = new QLabel(Panel_top);
    Img_title->setPixmap(Picture(u"icon"_s));
    Img_title->move(8, 13);
    Img_title->resize(16, 16);
    Img_title->installEventFilter(this);

    Panel_top->installEventFilter(this);

    // The caption buttons: pointer over, pressed and normal pictures, and
    // their action on release.
    connect(Img_min, &THoverImage::mouseMoved, this, [this] { Img_min->setPicture(Img_move); });
    connect(Img_min, &THoverImage::mousePressed, this, [this] { Img_min->setPicture(Img_down); });
    connect(Img_min, &THoverImage::OnMouseLeave, this, [this] { Img_min->setPicture(Img_normal); });
    connect(Img_min, &THoverImage::mouseReleased, this, [this] {
        Img_min->setPicture(Img_normal);
        Img_minClick();
    });
    connect(Img_close, &THoverImage::mouseMoved, this, [this] { Img_close->setPicture(Imgc_move); });
    connect(Img_close, &THoverImage::mousePressed, this, [this] { Img_close->setPicture(Imgc_down); });
    connect(Img_close, &THoverImage::OnMouseLeave, this, [this] { Img_close->setPicture(Imgc_normal); });
    connect(Img_close, &THoverImage::mouseReleased, this, &TFormBase::Img_closeClick);

    layoutFrame();
}

TFormBase::~TFormBase() = default;

void TFormBase::FormCreate() {
    Img_close->move(width() - 30, Img_close->y());
    Img_min->move(width() - 55, Img_min->y());
    Label_title->setText(windowTitle());
    Label_title->adjustSize();
    // A window sized before it is shown gets no resize event yet.
    layoutFrame();
}

void TFormBase::setContent(QWidget* panel) {
    m_content = panel;
    panel->setParent(Panel_main);
    Panel_main->layout()->addWidget(panel);
}

void TFormBase::CompactCaption() {
    if (m_compact) {
        return;
    }
    m_compact = true;
    Img_min->setGeometry(Img_min->x() + 9, Img_min->y() - 2, 17, 18);
    Img_close->setGeometry(Img_close->x() + 3, Img_min->y(), 17, 18);
    Label_title->move(Label_title->x(), Label_title->y() - 5);
    Img_title->move(Img_title->x(), Img_title->y() - 5);
    layoutFrame();
    FormResize();
}

void TFormBase::HideMinimize() {
    Img_min->hide();
}

void TFormBase::HideBorders() {
    Panel_left->hide();
    Panel_right->hide();
    Panel_bottom->hide();
    layoutFrame();
}

void TFormBase::resizeToContent(const QSize& content) {
    const int top = m_compact ? kCompactCaptionHeight : kCaptionHeight;
    const int bottom = Panel_bottom->isHidden() ? 0 : kStrip;
    const int sides = (Panel_left->isHidden() ? 0 : kStrip) + (Panel_right->isHidden() ? 0 : kStrip);
    resize(content.width() + sides, content.height() + top + bottom);
    // A hidden window gets its resize event only when it is shown.
    layoutFrame();
    FormResize();
}

void TFormBase::Img_closeClick() {
    // Posted, so the button's own event finishes before the window goes.
    QMetaObject::invokeMethod(
        this, [this] { CloseFromCode(this); }, Qt::QueuedConnection);
}

void TFormBase::Img_minClick() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->showMinimized();
        }
    }
}

void TFormBase::SetMainWindow(QWidget* window) {
    MainWindowPointer() = window;
}

QWidget* TFormBase::MainWindow() {
    return MainWindowPointer().data();
}

void TFormBase::reject() {
    done(mrCancel);
}

void TFormBase::FormResize() {
    // The compact 17-px buttons sit at width - 25 and width - 43; the full
    // 23-px ones keep the spacing they were placed with, so they never overlap.
    if (m_compact) {
        Img_close->move(width() - 25, Img_close->y());
        Img_min->move(width() - 43, Img_min->y());
    } else {
        Img_close->move(width() - 30, Img_close->y());
        Img_min->move(width() - 55, Img_min->y());
    }
}

void TFormBase::layoutFrame() {
    const int w = width();
    const int h = height();
    const int top = m_compact ? kCompactCaptionHeight : kCaptionHeight;
    const int bottom = Panel_bottom->isHidden() ? 0 : kStrip;
    const int left = Panel_left->isHidden() ? 0 : kStrip;
    const int right = Panel_right->isHidden() ? 0 : kStrip;
    Panel_top->setGeometry(0, 0, w, top);
    Panel_bottom->setGeometry(0, h - kStrip, w, kStrip);
    Panel_left->setGeometry(0, top, kStrip, h - top - bottom);
    Panel_right->setGeometry(w - kStrip, top, kStrip, h - top - bottom);
    Panel_main->setGeometry(left, top, w - left - right, h - top - bottom);
}

void TFormBase::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutFrame();
    FormResize();
}

void TFormBase::showEvent(QShowEvent* event) {
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        QWidget* owner = MainWindow();
        QRect area;
        if (m_placement == Placement::CentreOnMainWindow && owner != nullptr && owner != this) {
            area = owner->frameGeometry();
        } else if (m_placement != Placement::Keep) {
            QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
            if (where != nullptr) {
                area = where->availableGeometry();
            }
        }
        if (area.isValid()) {
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    if (!event->spontaneous()) {
        fitIntoScreen();
    }
    QDialog::showEvent(event);
}

void TFormBase::fitIntoScreen() {
    QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr || m_content == nullptr) {
        return;
    }
    const QRect room = where->availableGeometry();
    if (width() > room.width() || height() > room.height()) {
        // Too big for the screen (a small one, or large scaling): the window
        // shrinks to it and its content scrolls, at the size it was made for
        // when its controls are placed by hand, else at its layout's least.
        if (m_scroll == nullptr) {
            if (m_content->layout() == nullptr) {
                m_content->setMinimumSize(m_content->size());
            }
            m_scroll = new QScrollArea(Panel_main);
            m_scroll->setObjectName(u"contentScroll"_s);
            m_scroll->setFrameShape(QFrame::NoFrame);
            m_scroll->setWidgetResizable(true);
            m_scroll->setBackgroundRole(QPalette::Window);
            // A scroll area takes the focus on a click or Tab by default:
            // a click on a label or an on-screen key would take it from
            // the field being typed in, and Tab would stop on nothing.
            m_scroll->setFocusPolicy(Qt::NoFocus);
            Panel_main->layout()->removeWidget(m_content);
            m_scroll->setWidget(m_content);
            Panel_main->layout()->addWidget(m_scroll);
            // Shown now, not from the event loop as the layout would: the
            // field the window gives the focus to as it opens must be
            // visible to take it.
            m_scroll->show();
            moveEndingButtonsIntoBar();
        }
        // Only too tall: a little wider for the scroll bar, so that no
        // sideways scrolling is needed as well.
        int wide = width();
        if (height() > room.height() && wide <= room.width()) {
            wide += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        }
        resize(std::min(wide, room.width()), std::min(height(), room.height()));
    }
    // The caption bar must stay on the screen: it is where the window is
    // dragged from.
    move(KeepOnScreen(this, pos()));
}

void TFormBase::setEndingButtons(const QList<QPushButton*>& buttons) {
    m_endingButtons = buttons;
}

void TFormBase::moveEndingButtonsIntoBar() {
    if (m_endingButtons.isEmpty() || m_buttonBar != nullptr) {
        return;
    }
    int top = m_content->height();
    int bottom = 0;
    for (const QPushButton* button : m_endingButtons) {
        top = std::min(top, button->y());
        bottom = std::max(bottom, button->geometry().bottom() + 1);
    }
    // The bar keeps the room the content left below the buttons, above them
    // as well, so they sit in it as they sat at the content's foot.
    const int margin = std::max(0, m_content->height() - bottom);
    m_buttonBar = new QFrame(Panel_main);
    m_buttonBar->setObjectName(u"buttonBar"_s);
    m_buttonBar->setFrameShape(QFrame::NoFrame);
    m_buttonBar->setAutoFillBackground(true);
    m_buttonBar->setPalette(m_content->palette());
    m_buttonBar->setFixedHeight(bottom - top + 2 * margin);
    for (QPushButton* button : m_endingButtons) {
        // Within one window the focus chain, and with it the Tab order,
        // survives the new parent; the visibility does not.
        const bool hidden = button->isHidden();
        const QPoint at(button->x(), button->y() - top + margin);
        button->setParent(m_buttonBar);
        button->move(at);
        button->setHidden(hidden);
    }
    if (m_content->layout() == nullptr) {
        m_content->setMinimumHeight(top);
    }
    Panel_main->layout()->addWidget(m_buttonBar);
    // The layout would show it only from the event loop, after whatever a
    // modal window's first events do with its buttons.
    m_buttonBar->show();
}

QPoint TFormBase::KeepOnScreen(const QWidget* window, QPoint at) {
    const QScreen* where = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) {
        return at;
    }
    const QRect room = where->availableGeometry();
    return {std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - window->width())),
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - window->height()))};
}

bool TFormBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Img_title) {
        // The icon neither drags nor does anything else.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    if (watched == Panel_top) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            Panel_topMouseDown(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormBase::Panel_topMouseDown(QMouseEvent* event) {
    // The window system moves the window as if its own title bar had been
    // pressed. Without a window manager that offers the move, drag by hand.
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}
