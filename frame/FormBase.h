// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/HoverImage.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPoint>

class QLabel;
class QFrame;
class QPushButton;
class QScrollArea;

// Modal results of every window: OK, and Cancel / Esc / the close button.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// The frame every window of the client shares: no system frame, an orange
// caption bar with icon, title and minimise / close picture buttons, thin
// strips left, right and below, and the content area Panel_main.
//
// A concrete window builds its controls on its own panel, then calls
// FormCreate(), setContent(panel) and whichever switches it uses.
class TFormBase : public QDialog {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr);
    ~TFormBase() override;

    // Places the caption buttons for the current width and copies the
    // window title into Label_title.
    void FormCreate();
    // Moves the window's own content panel into Panel_main, filling it.
    void setContent(QWidget* panel);

    void CompactCaption();
    void HideMinimize();
    void HideBorders();

    // The buttons that end the window (its OK and cancel), left to right.
    // When the window is too tall for its screen and its content scrolls,
    // they move into a bar below the scrolled part at the same horizontal
    // places, so they are never scrolled out of reach. Their default,
    // Tab order and visibility stay as the window set them.
    void setEndingButtons(const QList<QPushButton*>& buttons);

    // Sizes the window so that Panel_main is `content` inside the caption
    // bar and strips as the switches left them; call it after the switches.
    void resizeToContent(const QSize& content);

    // Closes the window through the ordinary close path after the current
    // event has been handled; a modal window ends with mrCancel.
    void Img_closeClick();
    // Minimises every visible window of the application.
    void Img_minClick();

    // Where the window goes the first time it is shown; later showings keep
    // the place the user may have dragged it to.
    enum class Placement { Keep, CentreOnScreen, CentreOnMainWindow };
    void setPlacement(Placement placement) { m_placement = placement; }

    // `at` moved as little as needed for `window` at its size to lie inside
    // the free area of its screen (its top left corner first, when it is
    // larger).
    static QPoint KeepOnScreen(const QWidget* window, QPoint at);

    // The application's main window (the login window), over which boxes
    // are centred. Null means the screen.
    static void SetMainWindow(QWidget* window);
    static QWidget* MainWindow();

    // Modal results: reject() (Esc, the close button) ends with mrCancel.
    void reject() override;

    QFrame* Panel_top = nullptr;
    QFrame* Panel_left = nullptr;
    QFrame* Panel_right = nullptr;
    QFrame* Panel_bottom = nullptr;
    QFrame* Panel_main = nullptr;
    QLabel* Label_title = nullptr;
    THoverImage* Img_min = nullptr;
    THoverImage* Img_close = nullptr;
    QLabel* Img_title = nullptr;

    // The pictures of the two caption buttons: normal, pointer over, pressed.
    QPixmap Img_normal, Img_move, Img_down;
    QPixmap Imgc_normal, Imgc_move, Imgc_down;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Re-anchors the caption buttons to the right edge.
    virtual void FormResize();

private:
    void Panel_topMouseDown(QMouseEvent* event);
    void layoutFrame();
    // Keeps the window inside the screen's free area, shrinking it (its
    // content then scrolls) when it is larger.
    void fitIntoScreen();
    // Moves the ending buttons from the content into a bar under the scroll
    // area; the content then ends where they began.
    void moveEndingButtonsIntoBar();

    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QPushButton*> m_endingButtons;
    QFrame* m_buttonBar = nullptr;
    bool m_compact = false;
    bool m_placed = false;
    Placement m_placement = Placement::Keep;
    // Fallback drag when the window system offers no move of its own.
    bool m_dragging = false;
    QPoint m_dragOffset;
};
