// SPDX-License-Identifier: Apache-2.0
#include "history/FormView.h"

#include "frame/Theme.h"
#include "history/HistoryProtocol.h"

#include <QChildEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

// The panel and browser are built before FormCreate, which hands pan_content to setContent;
// calling it earlier would pass a null panel.
TFormView::TFormView(QWidget* parent) : TFormBase(parent) {
    setWindowTitle(QString::fromUtf8(history::kDefaultTitle));
    // Closing destroys the window. THistoryHost listens for that destruction to report the window
    // as closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(1061, 674);
    setPlacement(Placement::CentreOnMainWindow);

    pan_content = Theme::MakePanel(this, Theme::kPanel);
    auto* layout = new QVBoxLayout(pan_content);
    layout->setContentsMargins(0, 0, 0, 0);
    web_track = new QWebEngineView(pan_content);
    // This covers only the view itself; eventFilter blocks right clicks on the widgets the browser
    // creates inside it.
    web_track->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(web_track);
    // The page draws into widgets the browser creates as it goes; each is
    // watched as it arrives.
    watch(web_track);
    // Escape closes it like any of the client's windows, also while the
    // page has the keyboard (the page would swallow the key otherwise).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With the window context, Escape fires wherever the focus is inside this window, including in
    // the browser's own widgets.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    FormCreate();
}

TFormView::~TFormView() = default;

void TFormView::FormCreate() {
    TFormBase::FormCreate();
    CompactCaption();
    HideMinimize();
    setContent(pan_content);
}

void TFormView::showUrl(const QString& url) {
    // In strict mode a malformed address gives an invalid URL instead of being repaired.
    web_track->setUrl(QUrl(url, QUrl::StrictMode));
    show();
    raise();
    activateWindow();
}

void TFormView::setTitle(const QString& title) {
    setWindowTitle(title);
    // The caption bar's own label shows the title too; adjustSize grows it so a longer title is
    // not cut off.
    Label_title->setText(title);
    Label_title->adjustSize();
}

// Filters the object and each widget already below it. Widgets added later are caught through
// ChildAdded in eventFilter.
void TFormView::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType()) {
            watch(child);
        }
    }
}

bool TFormView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A new widget is watched before anything can reach it, and the event still goes on to the
    // base class.
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            watch(child);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Only the right button is swallowed; left and middle clicks reach the page.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            return true;
        }
        break;
    case QEvent::ContextMenu:
        return true;
    default:
        break;
    }
    return TFormBase::eventFilter(watched, event);
}
