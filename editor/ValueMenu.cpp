// SPDX-License-Identifier: Apache-2.0
#include "editor/ValueMenu.h"

#include "frame/Text.h"
#include "frame/Theme.h"
#include "vehicle/Catalogue.h"

#include <QAction>
#include <QCursor>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

TValueMenu::TValueMenu(std::span<const std::string_view> values, QWidget* parent) : QMenu(parent) {
    setFont(Theme::SongFont(12));
    for (std::string_view value : values) {
        const QString text = ToQ(value);
        // A menu reads "&" as the mark of an accelerator; doubled, it is
        // shown as itself and the caption stays the value.
        QAction* item = addAction(QString(text).replace(u'&', u"&&"_s));
        item->setData(text);
    }
}

TValueMenu* TValueMenu::Lengths(QWidget* parent) {
    return new TValueMenu(Zentra::LengthValues(), parent);
}

TValueMenu* TValueMenu::Tonnages(QWidget* parent) {
    return new TValueMenu(Zentra::TonnageValues(), parent);
}

void TValueMenu::popUpFor(const QWidget* button) {
    const bool fromKeyboard = !button->rect().contains(button->mapFromGlobal(QCursor::pos()));
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    QPoint at = below;
    if (const QScreen* screen = button->screen()) {
        const QRect room = screen->availableGeometry();
        const int height = sizeHint().height();
        const int roomBelow = room.bottom() + 1 - below.y();
        const int roomAbove = button->mapToGlobal(QPoint(0, 0)).y() - room.top();
        // Above only when it fits there and not below; a menu too tall for
        // either side opens on the side with more room and keeps itself on
        // the screen.
        if (height > roomBelow && (height <= roomAbove || roomAbove > roomBelow)) {
            at = button->mapToGlobal(QPoint(0, -std::min(height, roomAbove)));
        }
    }
    popup(at);
    if (fromKeyboard && !actions().isEmpty()) {
        setActiveAction(actions().front());
    }
}

QString TValueMenu::value(const QAction* item) {
    return item == nullptr ? QString() : item->data().toString();
}
