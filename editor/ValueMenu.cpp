// SPDX-License-Identifier: Apache-2.0
#include "editor/ValueMenu.h"

#include "frame/Text.h"
#include "frame/Theme.h"
#include "vehicle/Catalogue.h"

#include <QAction>
#include <QCursor>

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
    const QPoint pointer = QCursor::pos();
    if (button->rect().contains(button->mapFromGlobal(pointer))) {
        popup(pointer + QPoint(10, 0));
        return;
    }
    popup(button->mapToGlobal(QPoint(0, button->height())));
    if (!actions().isEmpty()) {
        setActiveAction(actions().front());
    }
}

QString TValueMenu::value(const QAction* item) {
    return item == nullptr ? QString() : item->data().toString();
}
