#include "fleet/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

TStatusBar::TStatusBar(int panels, QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    for (int i = 0; i < panels; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        const bool last = i == panels - 1;
        label->setAlignment((last ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        if (!last) {
            label->setFrameShape(QFrame::NoFrame);
            label->setStyleSheet(QStringLiteral("QLabel { border-right: 1px solid #B9BFB0; }"));
        }
        layout->addWidget(label, last ? 1 : 0);
        m_panels.push_back(label);
    }
}

void TStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        m_panels[static_cast<std::size_t>(panel)]->setText(text);
    }
}

QString TStatusBar::panelText(int panel) const {
    if (panel >= 0 && static_cast<std::size_t>(panel) < m_panels.size()) {
        return m_panels[static_cast<std::size_t>(panel)]->text();
    }
    return {};
}
