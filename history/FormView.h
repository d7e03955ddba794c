// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/FormBase.h"

class QFrame;
class QWebEngineView;

// A vehicle's history track: a page of the service's portal in an embedded
// browser. Modeless; every request opens a window of its own, which goes
// away when it is closed. Right clicks never reach the page, so it shows no
// context menu of its own.
class TFormView : public TFormBase {
    Q_OBJECT
public:
    explicit TFormView(QWidget* parent = nullptr);
    ~TFormView() override;

    void FormCreate();
    // Navigates to url and shows the window; returns at once while the page
    // loads.
    void showUrl(const QString& url);
    // The title on the window's own caption and in the task bar.
    void setTitle(const QString& title);

    QFrame* pan_content = nullptr;
    QWebEngineView* web_track = nullptr;

protected:
    // Right-button presses, releases and context-menu requests aimed at the
    // browser or anything inside it are discarded.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
};
